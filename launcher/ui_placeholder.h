// ui_placeholder.h -- the card a panel shows while its full version is still to come.
#pragma once
#include <initializer_list>

void uiPlaceholderCard(const char* id, const char* heading, std::initializer_list<const char*> lines);
