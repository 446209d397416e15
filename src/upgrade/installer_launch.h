// Starting a downloaded installer and ending the program for it.
#pragma once

#include <string>

// Starts `installer` as a process of its own, detached from this one (a new session, standard
// input from /dev/null, output where ours goes), so that it goes on after the program has ended.
// It runs for the current user without questions: it is made executable (mode 0700) and given
// the options of the project's self-extracting installer,
//     --prefix=PREFIX --skip-license --exclude-subdir
// with `prefix` created first. True once the installer is running (its program could be
// executed); false, with nothing started, otherwise.
bool LaunchInstaller(const std::string& installer, const std::string& prefix);

// Where the installer puts the new version: the prefix of this copy when it is an installed one
// (PREFIX/lib/palomarix/palomarix) that the user may write to, else ~/.local, the user's own.
std::string InstallPrefixForUpgrade();

// Ends the program with status 0 once the installer runs: standard output and error are flushed,
// temporary files of unfinished writes removed, and the process ends without waiting for other
// threads or running destructors that they might still need.
[[noreturn]] void EndProgramForUpgrade();
