// What g++'s code calls in the C++ library's runtime: allocation, the throw helpers (which end
// the program in one line: it is built without exceptions), pure virtual calls, static
// destructors' registration.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/dos/runtime/bindings/RuntimeState.h"

namespace {

// Connects C++ allocation and the library's error paths to the DOS runtime. The new and delete
// operators here share programHeap, so memory from one form can go back through another. Plain new
// passes through allocateOrFail and never returns null, while the nothrow forms hand the heap's
// null to the caller. The throw helpers, terminate and the virtual-call traps all end in failWith,
// which does not return, so no caller needs to handle a failure.
void* allocateOrFail(size_t size)
{
    // An empty request asks for one byte, since operator new must return a non-null pointer even
    // for size zero.
    void* payload = dosrt::programHeap.allocate(size == 0 ? 1 : size);
    if (!payload)
        dosrt::failWith("out of memory");
    return payload;
}

} // namespace

void* operator new(size_t size) { return allocateOrFail(size); }
void* operator new[](size_t size) { return allocateOrFail(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return dosrt::programHeap.allocate(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return dosrt::programHeap.allocate(size == 0 ? 1 : size); }
void operator delete(void* payload) noexcept { dosrt::programHeap.release(payload); }
void operator delete[](void* payload) noexcept { dosrt::programHeap.release(payload); }
// The size the compiler passes is ignored: release works from the pointer alone.
void operator delete(void* payload, size_t) noexcept { dosrt::programHeap.release(payload); }
void operator delete[](void* payload, size_t) noexcept { dosrt::programHeap.release(payload); }
void operator delete(void* payload, const std::nothrow_t&) noexcept { dosrt::programHeap.release(payload); }
void operator delete[](void* payload, const std::nothrow_t&) noexcept { dosrt::programHeap.release(payload); }

namespace std {

void __throw_bad_alloc() { dosrt::failWith("out of memory"); }
void __throw_bad_array_new_length() { dosrt::failWith("bad array new length"); }
void __throw_bad_function_call() { dosrt::failWith("bad function call"); }
void __throw_bad_cast() { dosrt::failWith("bad cast"); }
void __throw_length_error(const char* what) { dosrt::failWith(what); }
void __throw_out_of_range(const char* what) { dosrt::failWith(what); }
// The extra arguments are not formatted, so the message shows its placeholders as they stand.
void __throw_out_of_range_fmt(const char* what, ...) { dosrt::failWith(what); }
void __throw_logic_error(const char* what) { dosrt::failWith(what); }
void __throw_invalid_argument(const char* what) { dosrt::failWith(what); }
void __throw_domain_error(const char* what) { dosrt::failWith(what); }
void __throw_runtime_error(const char* what) { dosrt::failWith(what); }
void __throw_overflow_error(const char* what) { dosrt::failWith(what); }
void __throw_underflow_error(const char* what) { dosrt::failWith(what); }
void __throw_range_error(const char* what) { dosrt::failWith(what); }
void terminate() noexcept { dosrt::failWith("terminate called"); }

} // namespace std

extern "C" {

// Fills the vtable slots of pure virtual functions, and is reached, for example, when a base
// constructor indirectly calls one.
void __cxa_pure_virtual() { dosrt::failWith("pure virtual function called"); }
void __cxa_deleted_virtual() { dosrt::failWith("deleted virtual function called"); }

} // extern "C"
