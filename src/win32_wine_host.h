// Whether the Windows build runs under Wine, where some of Windows's calls do less than Windows's
// own (a console without a keyboard, a file's security that is its Unix mode).
#ifndef QUORVANE_WIN32_WINE_HOST_H_
#define QUORVANE_WIN32_WINE_HOST_H_

/// True under Wine, whose ntdll has an export that Windows's lacks.
bool under_wine();

#endif  // QUORVANE_WIN32_WINE_HOST_H_
