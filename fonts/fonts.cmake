# The embedded font family of the declarative pages. The four styles are
# taken from a Debian font package (installed by scripts/setup) and copied
# into the resource tree under the names the pages load.
set(DESK_FONT_PACKAGE_DIR /usr/share/fonts/truetype/open-sans)
set(DESK_FONT_FILES
  "NettoOffc.ttf=OpenSans-Regular.ttf"
  "NettoOffc-Bold.ttf=OpenSans-Bold.ttf"
  "NettoOffc-Italic.ttf=OpenSans-Italic.ttf"
  "NettoOffc-BoldItalic.ttf=OpenSans-BoldItalic.ttf")
foreach(pair ${DESK_FONT_FILES})
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 1 source)
  if(NOT EXISTS ${DESK_FONT_PACKAGE_DIR}/${source})
    message(FATAL_ERROR "Font ${DESK_FONT_PACKAGE_DIR}/${source} is missing: run scripts/setup (fonts-open-sans)")
  endif()
endforeach()
