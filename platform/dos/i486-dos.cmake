# The DOS program's toolchain: Debian's gcc in its 32-bit configuration, code for the i486 (no
# cmov, no multi-byte nop, no endbr32, no SSE: DOSBox's processor has none of them), and no
# library of the system's: the runtime in platform/dos/runtime/ stands in for them.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i486)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(TONVEX_DOS_CODE_FLAGS "-m32 -march=i486 -O2 -fno-pic -fno-pie -fcf-protection=none -fno-asynchronous-unwind-tables -fno-stack-protector -ffunction-sections -fdata-sections -nostdlib")
set(CMAKE_C_FLAGS_INIT "${TONVEX_DOS_CODE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TONVEX_DOS_CODE_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -nostdlib -static -no-pie -Wl,--gc-sections -Wl,--build-id=none")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
