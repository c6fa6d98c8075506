# Warning, sanitizer, fuzzer and hardening flags, given to each of the
# project's own targets once all folders are added (add_build_flags), so
# that imported targets and custom commands never see them.
if(NOT EMSCRIPTEN)
  include(CheckPIESupported)
  check_pie_supported()
endif()

# The project's targets in folder dir and below, as the list named out.
function(collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    collect_targets(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Gives every compiled target of the project the flags of this build:
#   warnings       -Wall -Wextra, with WERROR -Werror
#   SANITIZE, BUILD_FUZZ  AddressSanitizer and UndefinedBehaviorSanitizer
#   BUILD_FUZZ     libFuzzer's coverage (fuzz executables add -fsanitize=fuzzer),
#                  without the functions of the target's COVERAGE_IGNORE list
#                  (default fuzz/coverage_ignore.txt)
#   EMSCRIPTEN     exceptions (the critical-error handler's resume unwinds)
#   HARDEN         Debian's hardening, in native builds without sanitizers:
#                  _FORTIFY_SOURCE=2 where the build optimises,
#                  -fstack-protector-strong, PIE, -z relro -z now
function(add_build_flags)
  set(compile -Wall -Wextra)
  set(link)
  if(WERROR)
    list(APPEND compile -Werror)
  endif()
  if(SANITIZE OR BUILD_FUZZ)
    list(APPEND compile -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    list(APPEND link -fsanitize=address,undefined)
  endif()
  if(BUILD_FUZZ)
    list(APPEND compile -fsanitize=fuzzer-no-link)
    list(APPEND link -fsanitize=fuzzer-no-link)
  endif()
  if(EMSCRIPTEN)
    list(APPEND compile -fexceptions)
    list(APPEND link -fexceptions)
  endif()
  set(harden OFF)
  if(HARDEN AND NOT EMSCRIPTEN AND NOT SANITIZE AND NOT BUILD_FUZZ)
    set(harden ON)
    list(APPEND compile $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>
         -fstack-protector-strong)
    list(APPEND link LINKER:-z,relro,-z,now)
  endif()
  collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${compile})
      if(BUILD_FUZZ)
        get_target_property(ignore_file ${target} COVERAGE_IGNORE)
        if(NOT ignore_file)
          set(ignore_file ${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt)
        endif()
        target_compile_options(${target} PRIVATE -fsanitize-coverage-ignorelist=${ignore_file})
      endif()
      if(harden)
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      endif()
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        target_link_options(${target} PRIVATE ${link})
      endif()
    endif()
  endforeach()
endfunction()
