// The search rows and question readings of the window come from the search
// view and the question view of desktop/search.
#pragma once

#include "desktop/search/question_view.hpp"
#include "desktop/search/search_view.hpp"
