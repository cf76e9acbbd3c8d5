# engine_pack_archive(<target> ARCHIVE <path without extension> DIRECTORY <folder>
#                     [PREFIX <prefix>] [MAX_DATA_FILE_SIZE <bytes>] [REVISION <n>] [ALL])
#
# Packs <folder> into the archive <path>.meta + <path>.d000... with build/bin/pack
# whenever a file below the folder changes, is added or is removed, and adds the
# custom target <target> that stands for the packed archive (built by default
# with ALL). Other targets that need the archive depend on <target>.
#
# Relative paths: ARCHIVE below the current binary folder, DIRECTORY below the
# current source folder.
#
#   engine_pack_archive(demo_data ARCHIVE ${CMAKE_BINARY_DIR}/run/demo
#                       DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/data REVISION 3 ALL)
function(engine_pack_archive target)
  cmake_parse_arguments(PACK "ALL" "ARCHIVE;DIRECTORY;PREFIX;MAX_DATA_FILE_SIZE;REVISION" "" ${ARGN})
  if(NOT PACK_ARCHIVE OR NOT PACK_DIRECTORY)
    message(FATAL_ERROR "engine_pack_archive(${target}) needs ARCHIVE and DIRECTORY")
  endif()

  get_filename_component(PACK_ARCHIVE "${PACK_ARCHIVE}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(PACK_DIRECTORY "${PACK_DIRECTORY}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})

  set(options --force)
  if(DEFINED PACK_PREFIX)
    list(APPEND options --prefix "${PACK_PREFIX}")
  endif()
  if(PACK_MAX_DATA_FILE_SIZE)
    list(APPEND options --max-data-file-size ${PACK_MAX_DATA_FILE_SIZE})
  endif()
  if(DEFINED PACK_REVISION)
    list(APPEND options --revision ${PACK_REVISION})
  endif()

  # The file list itself is an input: removing a file must repack as well.
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${PACK_DIRECTORY}/*")
  list(SORT inputs)
  string(REPLACE ";" "\n" listing "${inputs}")
  set(listing_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.pack-inputs)
  set(content "${listing}\n${options}\n")
  set(previous "")
  if(EXISTS ${listing_file})
    file(READ ${listing_file} previous)
  endif()
  # Rewritten only on a change, so that an unchanged folder does not repack.
  if(NOT previous STREQUAL content)
    file(WRITE ${listing_file} "${content}")
  endif()

  get_filename_component(archive_dir "${PACK_ARCHIVE}" DIRECTORY)
  add_custom_command(
    OUTPUT ${PACK_ARCHIVE}.meta
    COMMAND ${CMAKE_COMMAND} -E make_directory ${archive_dir}
    COMMAND $<TARGET_FILE:pack> ${PACK_ARCHIVE} ${PACK_DIRECTORY} ${options}
    DEPENDS pack ${inputs} ${listing_file}
    COMMENT "Packing ${PACK_DIRECTORY} into ${PACK_ARCHIVE}"
    VERBATIM)
  if(PACK_ALL)
    add_custom_target(${target} ALL DEPENDS ${PACK_ARCHIVE}.meta)
  else()
    add_custom_target(${target} DEPENDS ${PACK_ARCHIVE}.meta)
  endif()
endfunction()
