// Text types of the Windows-named interfaces. Text is always wide (wchar_t); the narrow
// "system code page" of this build is UTF-8.
#pragma once

using WCHAR = wchar_t;
using TCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;

#ifndef _T
#define _T(text) L##text
#endif
#ifndef TEXT
#define TEXT(text) L##text
#endif
