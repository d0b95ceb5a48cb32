#pragma once

// Creates, on the display the window will open on, the window-manager atoms the framework's
// windows set properties with. The framework looks them up only if they exist, which they do once
// a window manager runs; on a bare X server (a headless test, a kiosk) they are missing, the
// framework sets a property named by no atom, and the X error that follows ends the host. Harmless
// where they exist. Opens libX11 itself, so that the plug-in still loads where it is missing.
void prepareX11Atoms();
