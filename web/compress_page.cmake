# Writes FILE.gz beside every file of the page's folder DIR (gzip -9, without
# name and date, so that the same file compresses the same), for a static
# server that sends pre-compressed files. Each is written again every time,
# so that no copy is older than its file.
#   cmake -DDIR=folder -P compress_page.cmake
file(GLOB files ${DIR}/*)
foreach(file ${files})
  if(file MATCHES "\\.gz$" OR IS_DIRECTORY ${file})
    continue()
  endif()
  execute_process(COMMAND gzip -9 -n -k -f ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endforeach()
