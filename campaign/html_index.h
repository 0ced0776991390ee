// The index page of the quick look: a table of every event and of every
// channel, with pictures and links to the SAC files.  The page is plain HTML
// with an inline style sheet and no scripts, so that it works from the file
// system in any browser.  Every link is relative and percent-encoded, and all
// text is HTML-escaped: file and station names come from the station file.
#pragma once

#include <string>
#include <string_view>

#include "look_catalog.h"

namespace look {

// Text for HTML element content and attribute values.
std::string html_escape(std::string_view text);

// A relative "/"-separated path as a URL path: every byte outside the
// unreserved set (letters, digits, "-", ".", "_", "~") percent-encoded,
// segment by segment.
std::string url_path(std::string_view rel_path);

// The text of index.html in the quick-look folder; links to SAC files go up
// to the output folder (link_prefix, "../" when the quick-look folder lies
// directly in it).
std::string index_page(const Catalog& cat, const std::string& title, const std::string& link_prefix);

}  // namespace look
