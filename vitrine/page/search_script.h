// The search of a whole tree on a modern page: a script beside the page's own, which adds a list
// of what matches in the tree's other folders below the filter box. Nothing is loaded until the
// visitor types; the index (search_index.h) then comes through a <script> element.
#ifndef VITRINE_SEARCH_SCRIPT_H_
#define VITRINE_SEARCH_SCRIPT_H_

#include <string>
#include <string_view>

// The <script> element, given the index relative to the page in link form and the page's folder
// from the top (UTF-8, each name followed by "/"), whose entries the page's own filter finds.
std::string SearchScriptElement(std::string_view index_link, std::string_view here);

#endif  // VITRINE_SEARCH_SCRIPT_H_
