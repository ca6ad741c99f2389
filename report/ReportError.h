#pragma once

#include <QString>

#include <stdexcept>

// A report that could not be written or printed, with the message the user sees.
class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};
