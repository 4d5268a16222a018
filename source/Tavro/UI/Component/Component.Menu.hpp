#pragma once

#include "Platform/UI/Menu.hpp"

#include <QString>

#include <memory>

namespace tavro {

// The application's menu class; it adds nothing but the name-identifier pair below.
class Menu : public platform::ui::Menu {
    Q_OBJECT

public:
    using platform::ui::Menu::Menu;

    // A shown name and the stable identifier callers select by: the object behind one
    // item of a PopUpButton. Equal only to itself (compared as a pointer). Main thread only.
    class NameIdentifier {
    public:
        static std::shared_ptr<NameIdentifier> make(QString name, QString identifier)
        {
            return std::shared_ptr<NameIdentifier>(new NameIdentifier(std::move(name), std::move(identifier)));
        }
        NameIdentifier(const NameIdentifier&) = delete;
        NameIdentifier& operator=(const NameIdentifier&) = delete;

        const QString& name() const { return m_name; }
        void setName(QString name) { m_name = std::move(name); }
        const QString& identifier() const { return m_identifier; }
        void setIdentifier(QString identifier) { m_identifier = std::move(identifier); }

    private:
        NameIdentifier(QString name, QString identifier) : m_name(std::move(name)), m_identifier(std::move(identifier)) { }
        QString m_name;
        QString m_identifier;
    };
};

}
