#pragma once

namespace harkline {

// Something with one on/off switch.
class Observer {
public:
    virtual ~Observer() = default;
    virtual bool isActive() const = 0;
    bool isInactive() const { return !isActive(); }
};

// One thing to watch with its handler, switchable on its own.
class ObserverHandlerDefinition {
public:
    virtual ~ObserverHandlerDefinition() = default;
    virtual bool isActive() const = 0;
    bool isInactive() const { return !isActive(); }
};

// The base of the event, hotkey and notification observers: one stored switch over
// a list of definitions. Subclasses make `setActive` switch their definitions
// through their own `activate`, which records the new value only when switching
// succeeded. Main thread only; no lock.
class AbstractObserver : public Observer {
public:
    bool isActive() const override { return m_isActive; }
    virtual void setActive(bool active) { m_isActive = active; }

protected:
    AbstractObserver() = default;
    void storeActive(bool active) { m_isActive = active; }

private:
    bool m_isActive = false;
};

}
