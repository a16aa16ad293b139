#pragma once

#include <QList>
#include <QObject>

// The connections of a control to its data source (or of a source to its data set), replaced
// as a whole when the other end changes and cut when the owner goes.
class ConnectionSet
{
public:
    ConnectionSet() = default;
    ConnectionSet(const ConnectionSet&) = delete;
    ConnectionSet& operator=(const ConnectionSet&) = delete;
    ~ConnectionSet() { clear(); }

    ConnectionSet& operator=(QList<QMetaObject::Connection> connections)
    {
        clear();
        m_connections = std::move(connections);
        return *this;
    }

    void clear()
    {
        for (const QMetaObject::Connection& connection : std::as_const(m_connections))
            QObject::disconnect(connection);
        m_connections.clear();
    }

private:
    QList<QMetaObject::Connection> m_connections;
};
