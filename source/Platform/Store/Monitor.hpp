#pragma once

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/Fetch.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform::store {

class ListMonitorBase;
class ObjectMonitorBase;

// Told of a list monitor's changes; held weakly by the monitor.
class ListObserver {
public:
    virtual ~ListObserver() = default;
    virtual void listMonitorWillChange(ListMonitorBase&) { }
    virtual void listMonitorDidChange(ListMonitorBase&) { }
    virtual void listMonitorWillRefetch(ListMonitorBase&) { }
    virtual void listMonitorDidRefetch(ListMonitorBase&) { }
};

class ObjectObserver {
public:
    virtual ~ObjectObserver() = default;
    virtual void objectMonitorWillUpdate(ObjectMonitorBase&) { }
    virtual void objectMonitorDidUpdate(ObjectMonitorBase&, const std::set<std::string>&) { }
    virtual void objectMonitorDidDelete(ObjectMonitorBase&) { }
};

// The objects of one fetch, in its order, kept up to date from each commit's change
// set: removals, updates and inserts are placed by comparing values in memory, so
// reading the list never queries. Main thread only.
class ListMonitorBase : public std::enable_shared_from_this<ListMonitorBase> {
public:
    virtual ~ListMonitorBase();
    ListMonitorBase(const ListMonitorBase&) = delete;
    ListMonitorBase& operator=(const ListMonitorBase&) = delete;

    std::size_t numberOfObjects() const { return m_objects.size(); }
    const std::vector<std::shared_ptr<Object>>& allObjects() const { return m_objects; }
    const FetchRequest& request() const { return m_request; }

    void addObserver(const std::shared_ptr<ListObserver>& observer);
    void refetchRequest(FetchRequest request);

protected:
    ListMonitorBase(std::shared_ptr<DataStack> stack, FetchRequest request, ObjectMaker maker);
    void start();

private:
    void merge(const ChangeSet& changes);
    bool matches(const Object& object) const;
    bool precedes(const Object& left, const Object& right) const;
    void insertSorted(std::vector<std::shared_ptr<Object>>& objects, std::shared_ptr<Object> object) const;
    template<typename Notify>
    void notify(Notify&& notify);

    std::shared_ptr<DataStack> m_stack;
    FetchRequest m_request;
    ObjectMaker m_maker;
    std::vector<std::shared_ptr<Object>> m_objects;
    std::vector<std::weak_ptr<ListObserver>> m_observers;
    reactive::DisposablePtr m_observation;
};

template<typename T>
class ListMonitor final : public ListMonitorBase {
public:
    static std::shared_ptr<ListMonitor> make(std::shared_ptr<DataStack> stack, const From<T>& from)
    {
        auto monitor = std::shared_ptr<ListMonitor>(new ListMonitor(std::move(stack), from.request()));
        monitor->start();
        return monitor;
    }

    std::vector<std::shared_ptr<T>> objects() const
    {
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(allObjects().size());
        for (auto& object : allObjects())
            typed.push_back(std::static_pointer_cast<T>(object));
        return typed;
    }

    std::shared_ptr<T> objectAt(std::size_t index) const { return std::static_pointer_cast<T>(allObjects().at(index)); }
    void refetch(const From<T>& from) { refetchRequest(from.request()); }

private:
    ListMonitor(std::shared_ptr<DataStack> stack, FetchRequest request)
        : ListMonitorBase(std::move(stack), std::move(request), makerFor<T>())
    {
    }
};

// One main-context object's updates and deletion. Main thread only.
class ObjectMonitorBase : public std::enable_shared_from_this<ObjectMonitorBase> {
public:
    virtual ~ObjectMonitorBase();
    ObjectMonitorBase(const ObjectMonitorBase&) = delete;
    ObjectMonitorBase& operator=(const ObjectMonitorBase&) = delete;

    const std::shared_ptr<Object>& anyObject() const { return m_object; }
    void addObserver(const std::shared_ptr<ObjectObserver>& observer);

protected:
    ObjectMonitorBase(std::shared_ptr<DataStack> stack, std::shared_ptr<Object> object);
    void start();

private:
    void merge(const ChangeSet& changes);

    std::shared_ptr<DataStack> m_stack;
    std::shared_ptr<Object> m_object;
    std::vector<std::weak_ptr<ObjectObserver>> m_observers;
    reactive::DisposablePtr m_observation;
};

template<typename T>
class ObjectMonitor final : public ObjectMonitorBase {
public:
    // `object` of any context; the monitor watches the main context's one (none
    // when it is gone).
    static std::shared_ptr<ObjectMonitor> make(std::shared_ptr<DataStack> stack, const std::shared_ptr<T>& object)
    {
        auto own = stack->mainContext().fetchExisting(object);
        auto monitor = std::shared_ptr<ObjectMonitor>(new ObjectMonitor(std::move(stack), own ? own : object));
        monitor->start();
        return monitor;
    }

    std::shared_ptr<T> object() const { return std::static_pointer_cast<T>(anyObject()); }

private:
    ObjectMonitor(std::shared_ptr<DataStack> stack, std::shared_ptr<Object> object)
        : ObjectMonitorBase(std::move(stack), std::move(object))
    {
    }
};

}
