// The scale the standalone app chooses when the desktop says it by GDK_SCALE or Xft.dpi.

#include "standalone/DesktopScale.h"

#include <gtest/gtest.h>

TEST (DesktopScaleTest, RequestedByGdkScaleThenXftDpi)
{
    struct Case
    {
        const char* gdkScale;
        const char* xResources;
        double expected;
    };
    for (auto c : {
             Case { "", "", 1.0 },
             Case { "2", "", 2.0 },
             Case { " 2\n", "Xft.dpi:\t96\n", 2.0 }, // GDK_SCALE first
             Case { "1", "Xft.dpi:\t192\n", 1.0 },   // even when it says 1
             Case { "1.5", "Xft.dpi:\t144\n", 1.5 }, // not a whole number: GTK ignores it
             Case { "0", "", 1.0 },
             Case { "", "Xft.dpi:\t192\n", 2.0 },
             Case { "", "Xcursor.size:\t24\nXft.dpi:\t120\nXft.antialias:\t1\n", 1.25 },
             Case { "", "Xft.dpi: 96\nXft.dpi: 192\n", 2.0 }, // the later line wins
             Case { "", "Xft.dpi:\t72\n", 1.0 },              // never smaller than the framework's
             Case { "", "Xft.dpi:\t4800\n", 4.0 },
             Case { "", "Xft.dpis:\t192\n*dpi:\t192\n", 1.0 },
             Case { "8", "", 4.0 },
         })
    {
        SCOPED_TRACE (juce::String (c.gdkScale) + " | " + c.xResources);
        EXPECT_DOUBLE_EQ (desktopscale::requested (c.gdkScale, c.xResources), c.expected);
    }
}

// The desktop's own setting, which the framework reads, is never multiplied by another.
TEST (DesktopScaleTest, OnlyWhereTheFrameworkFoundNone)
{
    EXPECT_DOUBLE_EQ (desktopscale::globalFactor (1.0, 2.0), 2.0);
    EXPECT_DOUBLE_EQ (desktopscale::globalFactor (2.0, 2.0), 1.0);
    EXPECT_DOUBLE_EQ (desktopscale::globalFactor (2.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ (desktopscale::globalFactor (1.0, 1.0), 1.0);
}
