#pragma once

#include <QString>
#include <stdexcept>

namespace kv {

// The one exception type of the program. Its text is shown to the user as it stands,
// so it is always a complete message (in Russian where the text is ours).
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace kv
