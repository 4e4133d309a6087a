/*
 * Builds the script element that lets a page search the other folders of its tree in the visitor's
 * browser. The script puts a hidden result section after the filter box and runs show on each
 * input. The first query that is not blank requests the index; window.vitrineSearch then takes the
 * data, folds the entries into hay and runs show again for whatever is typed by then. An entry
 * matches when every word of the query occurs in its folded text, and one from the page's own
 * folder is skipped.
 */
#include "vitrine/page/search_script.h"

#include "vitrine/page/modern_page.h"

namespace {

// Each entry's text is folded once, when the index comes (case, and accents by their canonical
// decomposition), so that a keystroke costs one substring search per entry and word. At most 50
// results are shown.
constexpr std::string_view kSearchScript =
    "(function(){var d=document,s=d.currentScript,top=s.getAttribute(\"data-index\"),"
    "here=s.getAttribute(\"data-path\"),q=d.getElementById(\"q\"),f=q&&q.querySelector(\"input\");if(!f)return;"
    "var base=top.slice(0,top.lastIndexOf(\"/\")+1),data=null,hay=null,asked=false,box=d.createElement(\"section\"),"
    "h=d.createElement(\"h2\"),ol=d.createElement(\"ul\"),more=d.createElement(\"p\");"
    "box.id=\"sr\";box.hidden=true;box.setAttribute(\"aria-live\",\"polite\");box.style.overflowWrap=\"anywhere\";h."
    "textContent=\"In the whole tree\";"
    "h.style.fontSize=\"1em\";more.className=\"m\";box.appendChild(h);box.appendChild(ol);box.appendChild(more);"
    "q.parentNode.insertBefore(box,q.nextSibling);"
    "function fold(t){return t.normalize(\"NFD\").replace(/[\\u0300-\\u036f]/g,\"\").toLowerCase()}"
    "window.vitrineSearch=function(x){var by={};x.f.forEach(function(g,i){by[g[0]]=i});x.by=by;"
    "hay=x.e.map(function(e){return fold(e[1]+\"\\n\"+e[2])});data=x;show()};"
    "function link(e){var g=data.f[e[0]],dir=base+g[1].slice(0,g[1].lastIndexOf(\"/\")+1),n=e[1];"
    "if(n.slice(-1)==\"/\"){var k=data.by[g[0]+n];return k!=null?base+data.f[k][1]:dir+(e[3]||encodeURIComponent("
    "n.slice(0,-1)))+\"/\"}return dir+(e[3]||encodeURIComponent(n))}"
    "function show(){var v=fold(f.value.trim());ol.textContent=\"\";more.textContent=\"\";"
    "if(!v){box.hidden=true;return}box.hidden=false;"
    "if(!data){more.textContent=\"Searching the whole tree\\u2026\";if(!asked){asked=true;"
    "var sc=d.createElement(\"script\");sc.src=top;sc.onerror=function(){more.textContent="
    "\"The search index cannot be loaded\"};d.head.appendChild(sc)}return}"
    "var w=v.split(/\\s+/),m=0,fr=d.createDocumentFragment();"
    "for(var i=0;i<hay.length;i++){var t=hay[i],j=0;while(j<w.length&&t.indexOf(w[j])>=0)j++;if(j<w.length)continue;"
    "var e=data.e[i],p=data.f[e[0]][0];if(p==here)continue;if(++m>50)continue;"
    "var li=d.createElement(\"li\"),a=d.createElement(\"a\"),sp=d.createElement(\"span\");a.href=link(e);"
    "a.textContent=e[1];li.appendChild(a);sp.className=\"m\";sp.textContent=\" in ./\"+p;li.appendChild(sp);"
    "if(e[2])li.appendChild(d.createTextNode(\" \\u2014 \"+e[2]));fr.appendChild(li)}"
    "ol.appendChild(fr);more.textContent=!m?\"Nothing found in the other folders\":"
    "m>50?\"50 of \"+m+\" found in the other folders\":m+\" found in the other folders\"}"
    "f.addEventListener(\"input\",show)})();";

}  // namespace

// The element must come after the filter box in the page, because the script looks up the id q
// once as it runs and gives up when no input is there. An index_link of "../../s.js" gives the
// base "../../" for the result links.
std::string SearchScriptElement(std::string_view index_link, std::string_view here) {
  // The browser decodes the attribute, so the script gets the plain path back to compare with the
  // index's folder paths.
  return "<script data-index=\"" + std::string(index_link) + "\" data-path=\"" + HtmlText(here) + "\">" +
         std::string(kSearchScript) + "</script>";
}
