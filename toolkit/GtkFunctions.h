// GTK's own functions, looked up at run time: the build has no GTK headers,
// and the toolkit is loaded whenever a window is.
#pragma once

#ifdef __WXGTK__
#include <dlfcn.h>

namespace dazod8o {

// The function `name` as `F`, or null where the toolkit has none.
template <class F> F GtkFunction(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

} // namespace dazod8o
#endif
