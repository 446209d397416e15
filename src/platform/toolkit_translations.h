// The toolkit's own texts (the buttons and labels of the file and folder pickers, the standard
// buttons of message boxes) in the program's language, Chinese.
//
// Threads: the UI thread, once the window system is up (InitWindowSystem).
#pragma once

// Loads Debian's Qt catalogue for Simplified Chinese (package qt6-translations-l10n) into the
// application. False, and the toolkit keeps its English, when the catalogue is not installed.
bool LoadToolkitTranslations();
