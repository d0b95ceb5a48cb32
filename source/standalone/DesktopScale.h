#pragma once

#include <juce_core/juce_core.h>

// How large the app's windows are drawn on a desktop that says so in ways the framework does not
// read. The framework scales by XSETTINGS' Gdk/WindowScalingFactor (as GNOME sets it), Ubuntu's
// per-display setting or the screen's physical size; desktops run by a window manager alone often
// say it only by GDK_SCALE or the X resource Xft.dpi instead.
namespace desktopscale
{
// The scale those ask for: GDK_SCALE when it is a whole number from 1 (as GTK reads it), else
// Xft.dpi / 96 from the X resources (the text `xrdb -query` prints); 1 when neither says.
double requested (const juce::String& gdkScale, const juce::String& xResources);

// The factor to scale the framework's windows by: the requested scale where the framework's own
// choice left the display at 1, else 1, so that a desktop's own setting is never multiplied.
double globalFactor (double frameworkScale, double requestedScale);

// The X resources of the display the app opens ($DISPLAY), as `xrdb -query` prints them; empty
// without a display. libX11 is opened at run time, as the framework opens it.
juce::String xResources();
} // namespace desktopscale
