# Writes the folder DIR as the zip file ZIP, its entries named from DIR's top
# down, with the files' dates.
#   cmake -DDIR=folder -DZIP=file.zip -P zip_folder.cmake
file(GLOB names RELATIVE ${DIR} ${DIR}/*)
list(SORT names)
file(REMOVE ${ZIP}.new)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP}.new --format=zip -- ${names}
                WORKING_DIRECTORY ${DIR} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${ZIP}.new)
  message(FATAL_ERROR "cannot write ${ZIP}")
endif()
file(RENAME ${ZIP}.new ${ZIP})
