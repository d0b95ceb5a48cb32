#pragma once

#include <locale>
#include <optional>
#include <stdexcept>

// A host running in a decimal-comma locale. The C++ global locale is the one new streams take;
// setting it also sets the C locale, so both the standard streams and C formatting see the comma.
// Empty when no such locale is installed (the tests then skip).
class CommaLocale
{
public:
    static std::optional<std::locale> find()
    {
        for (const auto* name : { "de_DE.UTF-8", "fr_FR.UTF-8" })
        {
            try
            {
                return std::locale (name);
            }
            catch (const std::runtime_error&)
            {
            }
        }
        return std::nullopt;
    }

    // Makes the locale global for the scope's life.
    explicit CommaLocale (const std::locale& locale) : previous (std::locale::global (locale)) {}
    ~CommaLocale() { std::locale::global (previous); }

private:
    std::locale previous;
};
