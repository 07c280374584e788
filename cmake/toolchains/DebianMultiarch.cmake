# Shared part of the cross toolchains: Debian's cross compiler for
# KZ_TARGET_TRIPLE, the target's multiarch libraries under /usr, and the
# matching user-mode emulator to run test binaries and tools built for the
# target. The including file sets KZ_TARGET_TRIPLE, CMAKE_SYSTEM_PROCESSOR and
# KZ_TARGET_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KZ_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KZ_TARGET_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KZ_TARGET_TRIPLE})

# Multiarch keeps the target's libraries in /usr/lib/<triple> beside the
# build machine's, so searches stay on /usr and pick the target's
# subdirectory; programs (pkg-config, the emulator, reference tools) are the
# build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config must see the target's .pc files only: the build machine's would
# link the target against x86-64 libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${KZ_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The target's dynamic loader and libraries live in the same multiarch tree,
# so the emulator finds them without a separate root. CMake runs test
# discovery, ctest runs the tests, and the end-to-end tests start the host
# program through qemu-run and this emulator.
find_program(KZ_EMULATOR_PROGRAM ${KZ_TARGET_EMULATOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu-run ${KZ_EMULATOR_PROGRAM})
