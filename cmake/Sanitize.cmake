# ZELK_SANITIZE=ON builds everything with AddressSanitizer (leak checking included) and
# UndefinedBehaviorSanitizer; any report ends the program with a failure, so a finding fails its
# test. scripts/test --sanitize builds and tests this way in build-sanitize/.
option(ZELK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# The sanitizer options for the tests, added to the environment of each test by zelk_add_test and
# zelk_add_gui_test (empty without ZELK_SANITIZE).
set(ZELK_SANITIZE_TEST_ENV "")
set(ZELK_SANITIZE_GUI_TEST_ENV "")

if(ZELK_SANITIZE)
    set(ZELK_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${ZELK_SANITIZE_FLAGS})
    add_link_options(${ZELK_SANITIZE_FLAGS})

    set(ubsan "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    # Fatal signals stay with the program: the client's crash handler is part of what is tested.
    # Bad memory accesses are still caught by the instrumentation before they fault.
    set(asan "detect_leaks=1:check_initialization_order=1:strict_init_order=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0")
    set(ZELK_SANITIZE_TEST_ENV "ASAN_OPTIONS=${asan}" "${ubsan}")
    # Programs that start the web engine check addresses only: the engine keeps caches and threads
    # alive to the end of the process, which leak checking would report. The engine's code (not
    # built with sanitizers, but its operator new/delete are the sanitizer's) frees some objects
    # with a smaller size than they were allocated with, when a page is destroyed; that check stays
    # on for the programs without the engine.
    string(REPLACE "detect_leaks=1" "detect_leaks=0:new_delete_type_mismatch=0" asan_gui "${asan}")
    set(ZELK_SANITIZE_GUI_TEST_ENV "ASAN_OPTIONS=${asan_gui}" "${ubsan}")
endif()
