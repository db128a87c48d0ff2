#pragma once

#include <QString>
#include <stdexcept>

// The base of every failure that ends as one line the user reads: the service's, the
// sign-in's and the platform's. `description()` is that line; what() holds it in UTF-8.
class UserFacingError : public std::runtime_error
{
public:
    explicit UserFacingError(const QString &description)
        : std::runtime_error(description.toStdString())
        , m_description(description)
    {}

    [[nodiscard]] QString description() const { return m_description; }

private:
    QString m_description;
};
