# The plug-in and the bit check built for 32-bit x86 Linux in their own build
# tree, so that the i686 code's output bits are compared with the native
# build's on every machine: natively where the kernel runs 32-bit programs,
# under qemu-i386 where it cannot (there no 32-bit Windows program runs).
include(ExternalProject)
include(CheckCXXSourceCompiles)

option(DVQ_LINUX_I686_BUILD "Build the plug-in for 32-bit x86 Linux too (g++-multilib)" ${DVQ_WINDOWS_BUILDS})
if(DVQ_LINUX_I686_BUILD)
  set(CMAKE_REQUIRED_FLAGS -m32)
  check_cxx_source_compiles("#include <vector>\nint main() { return std::vector<int>(1)[0]; }" DVQ_HAS_M32)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT DVQ_HAS_M32)
    message(WARNING "g++ cannot build 32-bit programs (g++-multilib): no i686 Linux build")
    set(DVQ_LINUX_I686_BUILD OFF)
  endif()
endif()
if(NOT DVQ_LINUX_I686_BUILD)
  return()
endif()

set(dir ${CMAKE_BINARY_DIR}/linux-i686)
ExternalProject_Add(linux-i686
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${dir}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-linux-i686.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DBUILD_TESTING=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build . --target dvq_vst2_module dvq-bitcheck
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${dir}/source/Gmk-5804-DVQ.so ${dir}/tools/dvq-bitcheck/dvq-bitcheck)
if(BUILD_TESTING)
  add_test(NAME linux_i686_bit_exact
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/engine/check_i686_bit_exact.sh
            $<TARGET_FILE:dvq-bitcheck> $<TARGET_FILE:dvq_vst2_module>
            ${dir}/tools/dvq-bitcheck/dvq-bitcheck ${dir}/source/Gmk-5804-DVQ.so ${dir})
  set_tests_properties(linux_i686_bit_exact PROPERTIES SKIP_RETURN_CODE 77)
endif()
