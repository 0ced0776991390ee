# cmake -DGZIP=gzip -DIN=file -DOUT=file.gz -P gzip_file.cmake
# Compresses IN into OUT at the best level, without the file name and time
# stamp in the gzip header, so that the result depends only on the content.
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip ${IN} failed: ${rc}")
endif()
