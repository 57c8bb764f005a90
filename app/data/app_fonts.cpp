/*
 * Answers which font families may be used, from two fixed lists: the full catalogue and the
 * shorter list of built-in names. byName() scans the catalogue and is the base of contains() and
 * resolve(), while isBuiltIn() looks at the built-in list alone. The lists are not linked in code:
 * a new built-in family has to be added to both, or resolve() replaces it with the default.
 */
#include "app/data/app_fonts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// Built once, on the first call, and never changed afterwards, so callers may keep the reference.
// The second value of an entry is hasCyrillic; a new family goes into the group that matches its
// flag, and its place within the list is the place a picker shows it.
const QList<AppFont>& AppFonts::all() {
    static const QList<AppFont> fonts{
        // With Cyrillic letters.
        {u"Inter"_s, true},
        {u"Roboto"_s, true},
        {u"Roboto Flex"_s, true},
        {u"Roboto Slab"_s, true},
        {u"Open Sans"_s, true},
        {u"Montserrat"_s, true},
        {u"Oswald"_s, true},
        {u"Rubik"_s, true},
        {u"Rubik Mono One"_s, true},
        {u"Nunito"_s, true},
        {u"Nunito Sans"_s, true},
        {u"Manrope"_s, true},
        {u"Raleway"_s, true},
        {u"Ubuntu"_s, true},
        {u"Ubuntu Condensed"_s, true},
        {u"PT Sans"_s, true},
        {u"PT Sans Narrow"_s, true},
        {u"PT Serif"_s, true},
        {u"Fira Sans"_s, true},
        {u"Fira Sans Condensed"_s, true},
        {u"Exo 2"_s, true},
        {u"Play"_s, true},
        {u"Russo One"_s, true},
        {u"Noto Sans"_s, true},
        {u"Merriweather"_s, true},
        {u"Comfortaa"_s, true},
        {u"Yeseva One"_s, true},
        {u"Pacifico"_s, true},
        {u"Golos Text"_s, true},
        {u"Onest"_s, true},
        {u"Unbounded"_s, true},
        {u"Alumni Sans"_s, true},
        {u"Stalinist One"_s, true},
        {u"Bad Script"_s, true},
        {u"Lora"_s, true},
        {u"IBM Plex Sans"_s, true},
        {u"Source Sans 3"_s, true},
        {u"Commissioner"_s, true},
        {u"Tektur"_s, true},
        {u"Ruslan Display"_s, true},
        {u"Marmelad"_s, true},
        {u"Kurale"_s, true},
        {u"Podkova"_s, true},
        {u"Alegreya Sans"_s, true},
        {u"Scada"_s, true},
        {u"Prosto One"_s, true},
        {u"Seymour One"_s, true},
        {u"Tenor Sans"_s, true},
        {u"Bitter"_s, true},
        {u"Spectral"_s, true},
        {u"Cuprum"_s, true},
        {u"Didact Gothic"_s, true},
        {u"Philosopher"_s, true},
        {u"Yanone Kaffeesatz"_s, true},
        {u"Caveat"_s, true},
        {u"Neucha"_s, true},
        // Latin only.
        {u"Anton"_s, false},
        {u"Bebas Neue"_s, false},
        {u"Archivo Black"_s, false},
        {u"Archivo Narrow"_s, false},
        {u"Fjalla One"_s, false},
        {u"Staatliches"_s, false},
        {u"Teko"_s, false},
        {u"Alfa Slab One"_s, false},
        {u"Titan One"_s, false},
        {u"Passion One"_s, false},
        {u"Black Ops One"_s, false},
        {u"Bungee"_s, false},
        {u"Bungee Inline"_s, false},
        {u"Squada One"_s, false},
        {u"Lilita One"_s, false},
        {u"Luckiest Guy"_s, false},
        {u"Righteous"_s, false},
        {u"Orbitron"_s, false},
        {u"Audiowide"_s, false},
        {u"Michroma"_s, false},
        {u"Chakra Petch"_s, false},
        {u"Rajdhani"_s, false},
        {u"Barlow Condensed"_s, false},
        {u"Poppins"_s, false},
        {u"Lato"_s, false},
        {u"Jost"_s, false},
        {u"Mulish"_s, false},
        {u"Saira"_s, false},
        {u"Saira Stencil One"_s, false},
        {u"League Spartan"_s, false},
        {u"Wix Madefor Display"_s, false},
        {u"Oxanium"_s, false},
        {u"Days One"_s, false},
        {u"Abril Fatface"_s, false},
        {u"Shrikhand"_s, false},
        {u"Monoton"_s, false},
        {u"Bree Serif"_s, false},
        {u"Kanit"_s, false},
        {u"Signika"_s, false},
        {u"Fugaz One"_s, false},
        {u"Sigmar One"_s, false},
        {u"Racing Sans One"_s, false},
        {u"Faster One"_s, false},
        {u"Bowlby One SC"_s, false},
        {u"Press Start 2P"_s, false},
        {u"Special Elite"_s, false},
        {u"Silkscreen"_s, false},
        {u"Amatic SC"_s, false},
    };
    return fonts;
}

// Each name has to be spelled exactly as in all(), since both look-ups compare whole strings.
const QStringList& AppFonts::builtIn() {
    static const QStringList families{
        u"Inter"_s, u"Roboto"_s,     u"Montserrat"_s,    u"Oswald"_s,        u"PT Sans"_s,   u"Rubik"_s,
        u"Exo 2"_s, u"Play"_s,       u"Comfortaa"_s,     u"Nunito"_s,        u"Russo One"_s, u"Yeseva One"_s,
        u"Anton"_s, u"Bebas Neue"_s, u"Archivo Black"_s, u"Alfa Slab One"_s, u"Titan One"_s,
    };
    return families;
}

// Says nothing about whether the family is listed at all: for "Lora" this is false while
// contains() is true.
bool AppFonts::isBuiltIn(const QString& family) {
    return builtIn().contains(family);
}

// Walks the catalogue from the front and returns a copy of the first entry with that exact name.
// "Lato" gives an entry with hasCyrillic false; "lato" and an empty name give nullopt.
std::optional<AppFont> AppFonts::byName(const QString& family) {
    const QList<AppFont>& fonts = all();
    const auto it =
        std::find_if(fonts.begin(), fonts.end(), [&](const AppFont& font) { return font.family == family; });
    if (it == fonts.end()) {
        return std::nullopt;
    }
    return *it;
}

bool AppFonts::contains(const QString& family) {
    return byName(family).has_value();
}

// "Roboto" comes back unchanged, "roboto" becomes "Inter". A name that was stored when it was
// still listed therefore falls back quietly once it is removed.
QString AppFonts::resolve(const QString& family) {
    return contains(family) ? family : defaultFamily();
}

// resolve() returns this name without looking it up, so it has to stay in all(). Being in
// builtIn() as well keeps the fallback usable without network.
QString AppFonts::defaultFamily() {
    return u"Inter"_s;
}
