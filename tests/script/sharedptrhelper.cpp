// JavaScriptCore releases its shared pointers through libstdc++'s out-of-line helper, which the
// dynamic linker binds to this program's copy. This suite is compiled without the sanitizer's
// dynamic type check (which cannot read JavaScriptCore's objects, built without RTTI), and this
// instantiation makes sure the copy the linker keeps comes from it.
#include <memory>

template void std::_Sp_counted_base<__gnu_cxx::_S_atomic>::_M_release_last_use_cold();
