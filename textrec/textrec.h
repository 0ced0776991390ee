// Umbrella header of the text-record library and of the shared moment
// computation.
//
//   layout.h      edit descriptors: FieldSpec, Layout, parse_layout
//   items.h       typed items of reads (In, text()) and writes (Out)
//   decimal.h     exact decimal expansion and half-to-even rounding
//   fields.h      one field: Aw/Iw/Fw.d edits, free-format items, parsing,
//                 ConversionError
//   fixed.h       fixed-column records: decode_fixed, encode_fixed
//   free_read.h   free-format reading: RecordSource, decode_free
//   free_write.h  free-format writing: encode_free
//   textfile.h    InputFile, OutputFile, console records, IoError,
//                 run_program, stop
//   moment.h      seismic moment and moment magnitude from the plateau
#pragma once

#include "decimal.h"
#include "fields.h"
#include "fixed.h"
#include "free_read.h"
#include "free_write.h"
#include "items.h"
#include "layout.h"
#include "textfile.h"

#include "moment.h"
