#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <locale>
#include <optional>
#include <stdexcept>

// A host running in a decimal-comma locale. The C++ global locale is the one new streams take;
// setting it also sets the C locale, so both the standard streams and C formatting see the comma.
// Empty when no such locale is installed (the tests then skip). In CI (CI=true), where
// scripts/setup generates de_DE.UTF-8, a missing one fails the test that asked rather than letting
// it pass as skipped.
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

        if (const auto* ci = std::getenv ("CI"); ci != nullptr && std::strcmp (ci, "true") == 0)
            ADD_FAILURE() << "no locale with a decimal comma, although CI runs scripts/setup, which makes de_DE.UTF-8";
        return std::nullopt;
    }

    // Makes the locale global for the scope's life.
    explicit CommaLocale (const std::locale& locale) : previous (std::locale::global (locale)) {}
    ~CommaLocale() { std::locale::global (previous); }

private:
    std::locale previous;
};
