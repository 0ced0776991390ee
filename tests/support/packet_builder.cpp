#include "packet_builder.h"
