# The build number packs the marketing version: major, then minor and patch with two
# digits each, then "." and the build counter (2.6.1 with counter 345 is "20601.345").
# The application refuses its own version when the two disagree, so a marketing
# version that cannot be packed stops the configuration instead.
function(tavro_pack_version marketing counter out_var)
  if(NOT marketing MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?$")
    message(FATAL_ERROR "TAVRO_MARKETING_VERSION \"${marketing}\" must be major.minor.patch with an optional -prerelease")
  endif()
  set(major "${CMAKE_MATCH_1}")
  set(minor "${CMAKE_MATCH_2}")
  set(patch "${CMAKE_MATCH_3}")
  if(minor GREATER 99 OR patch GREATER 99)
    message(FATAL_ERROR "TAVRO_MARKETING_VERSION \"${marketing}\": minor and patch must stay below 100 to be packed")
  endif()
  if(NOT counter MATCHES "^[0-9]+$")
    message(FATAL_ERROR "TAVRO_BUILD_COUNTER \"${counter}\" must be a decimal number")
  endif()
  if(minor LESS 10)
    set(minor "0${minor}")
  endif()
  if(patch LESS 10)
    set(patch "0${patch}")
  endif()
  set(${out_var} "${major}${minor}${patch}.${counter}" PARENT_SCOPE)
endfunction()

# `cmake -DTAVRO_MARKETING_VERSION=… [-DTAVRO_BUILD_COUNTER=…] -P TavroVersion.cmake`
# prints the packed build number, or fails as the configuration would.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED TAVRO_BUILD_COUNTER)
    set(TAVRO_BUILD_COUNTER 0)
  endif()
  tavro_pack_version("${TAVRO_MARKETING_VERSION}" "${TAVRO_BUILD_COUNTER}" packed)
  message("${packed}")
endif()
