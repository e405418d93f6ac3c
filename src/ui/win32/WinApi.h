// The Windows headers for the front-end, without the macros that would rename the view's
// and the loop's own PostMessage and MessageBox; every call names its wide function. A
// header that declares an override includes its core header first, so that both names agree.
#pragma once

#include <windows.h>
// windows.h first: the common controls need its types.
#include <commctrl.h>

#undef PostMessage
#undef MessageBox
