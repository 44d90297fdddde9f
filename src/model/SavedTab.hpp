#pragma once

// The saved form of a tab belongs to the page layer, where the tab is made
// from it; the window model reaches it under its old name too.
#include "page/SavedTab.hpp"
