#pragma once

// Creates, on the display the window will open on, the window-manager atoms the framework's
// windows set properties with. The framework looks them up only if they exist, which they do once
// a window manager runs; on a bare X server (a headless test, a kiosk) they are missing, the
// framework sets a property named by no atom, and the X error that follows ends the host. Harmless
// where they exist. Opens libX11 itself, so that the plug-in still loads where it is missing.
void prepareX11Atoms();

// Keeps the X errors of the framework's own connection (display) from the host's error handler.
// A GTK host's handler ends the process on any error it did not ask to be told of, and the host
// may take the framework's window away (with the widget it lives in) before the framework is
// done with it; the framework ignores those errors itself only in an application of its own.
// Errors on other connections still reach the host's handler. Keeps this library loaded from
// then on, as the handler is in it.
void keepXErrorsFromHost (void* frameworkDisplay);

// The framework's connection to the display its windows are on.
void* frameworkXDisplay();
