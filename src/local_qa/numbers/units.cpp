/*
 * Builds the unit vocabulary from word tables and uses it to find units in a text and to bring
 * them to one canonical form. The tables yield pairs of spelling and unit; the constructor puts
 * the spellings into a trie for matching and the pairs into a hash map for translation. Matching
 * walks the trie from a position, then tries exponents and further parts such as "/s", and backs
 * off to a shorter end when the longest one runs into a letter or digit. Normalising rewrites the
 * text in passes, each relying on the one before. The vocabulary is built on first use and does
 * not change afterwards. In the map a later entry replaces an earlier one, so the order in which
 * tables are filled decides which reading wins.
 */
#include <algorithm>
#include <map>

#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/numbers/unit_tables.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// Changes ASCII letters only and leaves the rest of the word alone: "square meter" becomes "Square
// meter", while "°Celsius" stays as it is.
std::u16string upper_first(std::u16string word) {
  if (!word.empty() && word[0] >= u'a' && word[0] <= u'z') word[0] = static_cast<char16_t>(word[0] - 32);
  return word;
}
std::u16string lower_all(std::u16string_view word) { return to_lower_ascii(word); }

// Adds a word as written, in lower case and with a capital first letter.
void add_word_forms(Entries& entries, const std::u16string& word, const std::u16string& unit) {
  // The three forms often coincide, as for "meter" and its lower-case form. The repeats do no
  // harm, because they carry the same unit and both the set and the map absorb them.
  entries.emplace_back(word, unit);
  entries.emplace_back(lower_all(word), unit);
  entries.emplace_back(upper_first(word), unit);
}

struct UnitWords {
  std::u16string_view unit;
  std::vector<std::u16string_view> words;
};

// The metre row must stay first: unit_word_table takes its square and cubic metre words from row
// 0.
const std::vector<UnitWords>& si_unit_words() {
  static const std::vector<UnitWords> table = {
      {u"m", {u"meter", u"meters", u"metre", u"metres", u"Meter", u"Metern"}},
      {u"L", {u"liter", u"liters", u"litre", u"litres", u"Liter", u"Litern"}},
      {u"g", {u"gram", u"grams", u"Gramm"}},
      {u"s", {u"second", u"seconds", u"Sekunde", u"Sekunden"}},
      {u"mol", {u"mole", u"moles", u"Mol"}},
      {u"Hz", {u"hertz", u"Hertz"}},
      {u"Pa", {u"pascal", u"pascals", u"Pascal"}},
      {u"V", {u"volt", u"volts", u"Volt"}},
      {u"A", {u"ampere", u"amperes", u"Ampere"}},
      {u"W", {u"watt", u"watts", u"Watt"}},
      {u"J", {u"joule", u"joules", u"Joule"}},
      {u"N", {u"newton", u"newtons", u"Newton"}},
      {u"F", {u"farad", u"farads", u"Farad"}},
      {u"H", {u"henry", u"henries", u"Henry"}},
      {u"Ω", {u"ohm", u"ohms", u"Ohm"}},
      {u"T", {u"tesla", u"teslas", u"Tesla"}},
      {u"Wb", {u"weber", u"webers", u"Weber"}},
      {u"C", {u"coulomb", u"coulombs", u"Coulomb"}},
      {u"S", {u"siemens", u"Siemens"}},
      {u"Bq", {u"becquerel", u"becquerels", u"Becquerel"}},
      {u"Gy", {u"gray", u"grays", u"Gray"}},
      {u"Sv", {u"sievert", u"sieverts", u"Sievert"}},
      {u"cd", {u"candela", u"candelas", u"Candela"}},
      {u"lm", {u"lumen", u"lumens", u"Lumen"}},
      {u"lx", {u"lux", u"Lux"}},
      {u"rad", {u"radian", u"radians", u"Radiant", u"Radianten"}},
  };
  return table;
}

// A prefix symbol with its English and, where it differs, German spelling ("centi", "zenti").
struct Prefix {
  std::u16string_view symbol;
  std::vector<std::u16string_view> words;
};

const std::vector<Prefix>& prefixes() {
  static const std::vector<Prefix> table = {
      {u"T", {u"tera"}},          {u"G", {u"giga"}},          {u"M", {u"mega"}},
      {u"k", {u"kilo"}},          {u"h", {u"hecto", u"hekto"}}, {u"da", {u"deca", u"deka"}},
      {u"d", {u"deci", u"dezi"}}, {u"c", {u"centi", u"zenti"}}, {u"m", {u"milli"}},
      {u"µ", {u"micro", u"mikro"}}, {u"n", {u"nano"}},        {u"p", {u"pico", u"piko"}},
      {u"f", {u"femto"}},
  };
  return table;
}

// Keeps the generated words to plausible combinations. Metre, litre, gram and second take the
// small list, so "kilometer" is made but "megameter" is not; the other units take the large list,
// so "megapascal" is made but "centipascal" is not.
bool prefix_allowed(std::u16string_view unit, std::u16string_view prefix) {
  static const std::vector<std::u16string_view> small = {u"k", u"d", u"c", u"m", u"µ", u"n", u"p", u"f"};
  static const std::vector<std::u16string_view> large = {u"T", u"G", u"M", u"k", u"m", u"µ", u"n", u"p"};
  const auto& allowed = (unit == u"m" || unit == u"L" || unit == u"g" || unit == u"s") ? small : large;
  return std::find(allowed.begin(), allowed.end(), prefix) != allowed.end();
}

// Collects the English and German words. The order of the entries is part of the result, since the
// last entry for a spelling decides its unit.
Entries unit_word_table() {
  Entries entries;
  auto add = [&](std::u16string_view unit, std::initializer_list<std::u16string_view> words) {
    for (auto word : words) add_word_forms(entries, std::u16string(word), std::u16string(unit));
  };
  for (const auto& row : si_unit_words()) {
    for (auto word : row.words) add_word_forms(entries, std::u16string(word), std::u16string(row.unit));
  }
  for (const auto& row : si_unit_words()) {
    for (const auto& prefix : prefixes()) {
      if (!prefix_allowed(row.unit, prefix.symbol)) continue;
      for (auto prefix_word : prefix.words) {
        for (auto word : row.words) {
          // The word is lowered before the prefix goes in front, because German nouns have a
          // capital: "milli" and "Sekunde" give "millisekunde", and add_word_forms then supplies
          // "Millisekunde". The unit is joined the same way, "m" and "s" to "ms".
          add_word_forms(entries, std::u16string(prefix_word) + lower_all(word),
                         std::u16string(prefix.symbol) + std::u16string(row.unit));
        }
      }
    }
  }
  // Square and cubic metres, plain and with the prefixes k, d, c, m.
  const auto& metre_words = si_unit_words()[0].words;
  for (std::u16string_view prefix_symbol : {u"", u"k", u"d", u"c", u"m"}) {
    // For the empty prefix symbol no row of prefixes() matches, so this single empty word stays
    // and the plain metre words are used.
    std::vector<std::u16string_view> prefix_words = {u""};
    for (const auto& prefix : prefixes()) {
      if (prefix.symbol == prefix_symbol) prefix_words = prefix.words;
    }
    for (auto prefix_word : prefix_words) {
      for (auto word : metre_words) {
        std::u16string base = std::u16string(prefix_word) + lower_all(word);
        std::u16string unit = std::u16string(prefix_symbol) + u"m";
        // With the prefix k and the word "metre" this adds "square kilometre" as km^2. The
        // exponent is written with "^", the form that normalize_unit also gives to superscripts,
        // so "square meter" and "m²" both end as m^2.
        add_word_forms(entries, u"square " + base, unit + u"^2");
        add_word_forms(entries, u"Quadrat" + base, unit + u"^2");
        add_word_forms(entries, u"cubic " + base, unit + u"^3");
        add_word_forms(entries, u"Kubik" + base, unit + u"^3");
      }
    }
  }
  add(u"min", {u"minute", u"minutes", u"Minute", u"Minuten"});
  add(u"h", {u"hour", u"hours", u"Stunde", u"Stunden"});
  add(u"d", {u"day", u"days", u"Tag", u"Tage", u"Tagen"});
  add(u"week", {u"week", u"weeks", u"Woche", u"Wochen"});
  add(u"month", {u"month", u"months", u"Monat", u"Monate", u"Monaten"});
  add(u"year", {u"year", u"years", u"Jahr", u"Jahre", u"Jahren"});
  add(u"t", {u"tonne", u"tonnes", u"Tonne", u"Tonnen", u"metric ton", u"metric tons"});
  add(u"bar", {u"bar", u"bars", u"Bar"});
  add(u"mbar", {u"millibar", u"millibars", u"Millibar"});
  add(u"atm", {u"atmosphere", u"atmospheres", u"Atmosphäre", u"Atmosphären"});
  add(u"K", {u"kelvin", u"Kelvin"});
  add(u"°", {u"degree", u"degrees", u"Grad", u"Grade", u"Graden"});
  // "per cent", like "parts per million" below, must be a spelling of its own. normalize_unit
  // replaces whole spellings before it reads "per" as "/", so these words become % and ppm and not
  // a quotient.
  add(u"%", {u"percent", u"per cent", u"Prozent"});
  add(u"‰", {u"per mille", u"Promille"});
  add(u"ppm", {u"parts per million"});
  add(u"ppb", {u"parts per billion"});
  add(u"ft", {u"foot", u"feet", u"Fuß", u"Fuss"});
  add(u"inch", {u"inch", u"inches", u"Zoll"});
  add(u"yd", {u"yard", u"yards", u"Yard"});
  add(u"mi", {u"mile", u"miles", u"Meile", u"Meilen"});
  add(u"lb", {u"pound", u"pounds", u"Pfund"});
  add(u"oz", {u"ounce", u"ounces", u"Unze", u"Unzen"});
  add(u"ha", {u"hectare", u"hectares", u"Hektar"});
  add(u"eV", {u"electron volt", u"electron volts", u"electronvolt", u"electronvolts", u"Elektronenvolt"});
  add(u"Da", {u"dalton", u"daltons", u"Dalton"});
  add(u"kDa", {u"kilodalton", u"kilodaltons", u"Kilodalton"});
  add(u"byte", {u"byte", u"bytes", u"Byte"});
  add(u"bit", {u"bit", u"bits", u"Bit"});
  add(u"N·m", {u"newton meter", u"newton meters", u"newton metre", u"newton metres", u"Newtonmeter",
               u"Newtonmetern"});
  add(u"Wh", {u"watt hour", u"watt hours", u"Wattstunde", u"Wattstunden"});
  add(u"kWh", {u"kilowatt hour", u"kilowatt hours", u"Kilowattstunde", u"Kilowattstunden"});
  add(u"Ah", {u"ampere hour", u"ampere hours", u"Amperestunde", u"Amperestunden"});
  // The two gallons have separate units, so that amounts in one are not taken for amounts in the
  // other.
  add(u"gal_us", {u"US gallon", u"US gallons"});
  add(u"gal_imp", {u"imperial gallon", u"imperial gallons"});
  // Temperatures: the name alone, with a degree sign, and after a degree word.
  for (auto [unit, names] : std::initializer_list<std::pair<std::u16string_view, std::vector<std::u16string_view>>>{
           {u"°C", {u"Celsius", u"centigrade"}}, {u"°F", {u"Fahrenheit"}}, {u"K", {u"Kelvin"}}}) {
    // The full phrases are needed because "degrees" alone is a spelling of "°". Since the longest
    // spelling is tried first, "degrees Celsius" is read as °C and the name is not left over.
    for (auto name_view : names) {
      std::u16string name(name_view);
      add(unit, {name});
      add_word_forms(entries, u"°" + name, std::u16string(unit));
      add_word_forms(entries, u"° " + name, std::u16string(unit));
      for (std::u16string_view degree : {u"degree", u"degrees", u"Grad", u"Grade", u"Graden"}) {
        add_word_forms(entries, std::u16string(degree) + u" " + name, std::u16string(unit));
        add_word_forms(entries, std::u16string(degree) + u"-" + name, std::u16string(unit));
      }
      // add_word_forms does not make all-capital text, so "DEGREES CELSIUS" is put in directly.
      for (std::u16string_view degree : {u"DEGREE", u"DEGREES"}) {
        std::u16string upper = name;
        for (auto& c : upper) {
          if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        }
        entries.emplace_back(std::u16string(degree) + u" " + upper, std::u16string(unit));
      }
    }
  }
  // The symbols with a blank after the degree sign, again without further case forms. A degree
  // sign before K gives plain K.
  entries.emplace_back(u"° C", u"°C");
  entries.emplace_back(u"° F", u"°F");
  entries.emplace_back(u"° K", u"K");
  entries.emplace_back(u"Min", u"min");
  entries.emplace_back(u"Min.", u"min");
  // Added last so that these readings win over the generated ones.
  add(u"s", {u"second", u"seconds", u"Sekunde", u"Sekunden"});
  add(u"min", {u"minute", u"minutes", u"Minute", u"Minuten"});
  add(u"ms", {u"millisecond", u"milliseconds", u"Millisekunde", u"Millisekunden"});
  add(u"h", {u"hour", u"hours", u"Stunde", u"Stunden"});
  // A form that is missing from this second list keeps its entry from above; "Tagen" is still d.
  add(u"d", {u"day", u"days", u"Tag", u"Tage"});
  add(u"week", {u"week", u"weeks", u"Woche", u"Wochen"});
  add(u"month", {u"month", u"months", u"Monat", u"Monate"});
  add(u"year", {u"year", u"years", u"Jahr", u"Jahre"});
  add(u"Da", {u"dalton", u"daltons", u"Dalton", u"Daltons"});
  add(u"m", {u"meter", u"meters", u"metre", u"metres", u"Meter", u"Metern"});
  add(u"mm", {u"millimeter", u"millimeters", u"Millimeter", u"Millimetern"});
  add(u"cm", {u"centimeter", u"centimeters", u"centimetre", u"centimetres", u"Zentimeter", u"Zentimetern"});
  add(u"km", {u"kilometer", u"kilometers", u"kilometre", u"kilometres", u"Kilometer", u"Kilometern"});
  add(u"L", {u"liter", u"liters", u"litre", u"litres", u"Liter", u"Litern"});
  add(u"mL", {u"milliliter", u"milliliters", u"Milliliter", u"Millilitern"});
  add(u"g", {u"gram", u"grams", u"Gramm"});
  add(u"kg", {u"kilogram", u"kilograms", u"Kilogramm", u"Kilogrammen"});
  add(u"A", {u"ampere", u"amperes", u"Ampere"});
  add(u"V", {u"volt", u"volts", u"Volt"});
  add(u"W", {u"watt", u"watts", u"Watt"});
  add(u"°", {u"degree", u"degrees", u"Grad"});
  add(u"N", {u"newton", u"newtons", u"Newton"});
  add(u"Pa", {u"pascal", u"pascals", u"Pascal"});
  add(u"J", {u"joule", u"joules", u"Joule"});
  return entries;
}

// Builds prefixed Chinese names by joining each prefix to each unit name, with no check by
// prefix_allowed: 毫 and 米 give 毫米 for mm, 千 and 帕斯卡 give 千帕斯卡 for kPa.
Entries chinese_unit_table() {
  Entries entries;
  static const std::vector<std::pair<std::u16string_view, std::u16string_view>> cn_prefixes = {
      {u"太", u"T"}, {u"吉", u"G"}, {u"兆", u"M"}, {u"千", u"k"}, {u"分", u"d"}, {u"厘", u"c"},
      {u"毫", u"m"}, {u"微", u"µ"}, {u"纳", u"n"}, {u"皮", u"p"}, {u"飞", u"f"}};
  static const std::vector<std::pair<std::u16string_view, std::u16string_view>> cn_units = {
      {u"米", u"m"},     {u"升", u"L"},     {u"克", u"g"},       {u"秒", u"s"},     {u"摩尔", u"mol"},
      {u"赫兹", u"Hz"},  {u"帕斯卡", u"Pa"}, {u"伏特", u"V"},     {u"安培", u"A"},   {u"瓦特", u"W"},
      {u"焦耳", u"J"},   {u"牛顿", u"N"},   {u"法拉", u"F"},     {u"亨利", u"H"},   {u"欧姆", u"Ω"},
      {u"特斯拉", u"T"}, {u"韦伯", u"Wb"},  {u"库仑", u"C"},     {u"西门子", u"S"}, {u"贝可勒尔", u"Bq"},
      {u"戈瑞", u"Gy"},  {u"希沃特", u"Sv"}, {u"弧度", u"rad"}};
  // Only prefixed names come from this loop. A bare name such as 米 gets an entry in this table
  // only through the overrides.
  for (auto [prefix, prefix_symbol] : cn_prefixes) {
    for (auto [name, unit] : cn_units) {
      entries.emplace_back(std::u16string(prefix) + std::u16string(name),
                           std::u16string(prefix_symbol) + std::u16string(unit));
    }
  }
  // Appended after the generated names so that an override wins where both have the same spelling.
  for (const auto& entry : chinese_unit_overrides()) {
    entries.emplace_back(std::u16string(entry.spelling), std::u16string(entry.unit));
  }
  return entries;
}

// Square and cubic metre words in the three languages. They are kept apart from the other tables
// because the class also hands them out as a list of their own, through area_volume_words().
Entries area_volume_table() {
  Entries entries;
  struct Base {
    std::u16string_view unit;
    std::vector<std::u16string_view> chinese;
    std::vector<std::u16string_view> english;
    std::u16string_view german;
  };
  static const std::vector<Base> bases = {
      {u"mm", {u"毫米"}, {u"millimeter", u"millimeters", u"millimetre", u"millimetres"}, u"millimeter"},
      {u"cm", {u"厘米"}, {u"centimeter", u"centimeters", u"centimetre", u"centimetres"}, u"zentimeter"},
      {u"dm", {u"分米"}, {u"decimeter", u"decimeters"}, u"dezimeter"},
      {u"m", {u"米"}, {u"meter", u"meters", u"metre", u"metres"}, u"meter"},
      {u"km", {u"千米", u"公里"}, {u"kilometer", u"kilometers", u"kilometre", u"kilometres"}, u"kilometer"},
  };
  for (auto [power, chinese_word, english_word, german_word] :
       std::initializer_list<std::tuple<std::u16string_view, std::u16string_view, std::u16string_view,
                                        std::u16string_view>>{{u"^2", u"平方", u"square ", u"Quadrat"},
                                                              {u"^3", u"立方", u"cubic ", u"Kubik"}}) {
    for (const auto& base : bases) {
      std::u16string unit = std::u16string(base.unit) + std::u16string(power);
      // 平方 and 毫米 give 平方毫米 for mm^2. A base may have two Chinese names: 平方千米 and 平方公里 both become
      // km^2.
      for (auto word : base.chinese) entries.emplace_back(std::u16string(chinese_word) + std::u16string(word), unit);
      for (auto word : base.english) {
        std::u16string spelled = std::u16string(english_word) + std::u16string(word);
        entries.emplace_back(spelled, unit);
        entries.emplace_back(upper_first(spelled), unit);
      }
      // German joins the words without a blank, hence "Quadratmillimeter"; the English words above
      // carry their blank at the end.
      entries.emplace_back(std::u16string(german_word) + std::u16string(base.german), unit);
    }
  }
  return entries;
}

// Other-case spellings of symbols such as kPa or MHz ("kpa", "KPA"); a spelling that two
// symbols would claim belongs to neither.
Entries case_variants(const std::unordered_set<std::u16string>& recognised) {
  static const std::vector<std::u16string_view> endings = {u"Pa", u"Hz", u"Wb", u"Bq", u"Gy",
                                                           u"Sv", u"Da", u"eV", u"Wh", u"Ah"};
  static const std::vector<std::u16string_view> symbol_prefixes = {
      u"", u"f", u"p", u"n", u"µ", u"μ", u"u", u"m", u"c", u"d", u"da", u"h", u"k", u"M", u"G", u"T", u"P"};
  std::map<std::u16string, std::u16string> claimed;
  std::unordered_set<std::u16string> contested;
  for (const auto& symbol : recognised) {
    for (auto ending : endings) {
      // Each ending has exactly two characters, which the fixed 2 here and the four masks below
      // rely on. A longer ending would need both changed.
      if (symbol.size() < ending.size() || symbol.compare(symbol.size() - 2, 2, ending) != 0) continue;
      std::u16string prefix = symbol.substr(0, symbol.size() - 2);
      // What stands before the ending must be a known prefix or nothing; a longer word that
      // happens to end in "Pa" is passed over.
      if (std::find(symbol_prefixes.begin(), symbol_prefixes.end(), prefix) == symbol_prefixes.end()) continue;
      std::u16string target = symbol;
      // The Greek letter mu becomes the micro sign, as in normalize_unit, so both ways to write
      // the prefix lead to one unit.
      if (!target.empty() && target[0] == u'μ') target[0] = u'µ';
      // Bit i of the mask makes letter i of the ending upper case. For "kPa" the masks 0, 2 and 3
      // give "kpa", "kpA" and "kPA", and mask 1 gives the symbol itself, which is skipped. The
      // prefix keeps its case, because mPa and MPa are different units.
      for (int mask = 0; mask < 4; ++mask) {
        std::u16string spelling = prefix;
        for (int i = 0; i < 2; ++i) {
          char16_t c = ending[i];
          bool upper = (mask >> i) & 1;
          char16_t lower_c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
          spelling.push_back(upper ? static_cast<char16_t>(lower_c - 32) : lower_c);
        }
        // A spelling that already has a meaning is not given a second one.
        if (spelling == symbol || recognised.count(spelling)) continue;
        auto [it, inserted] = claimed.emplace(spelling, target);
        // The set is walked in no fixed order, so the first claim must not win by chance; a second
        // claim for another unit is recorded and both are dropped below.
        if (!inserted && it->second != target) contested.insert(spelling);
      }
    }
  }
  Entries entries;
  for (const auto& [spelling, unit] : claimed) {
    if (!contested.count(spelling)) entries.emplace_back(spelling, unit);
  }
  return entries;
}

// Each run of blanks, of whatever kind, becomes one plain space. Blanks at the ends are folded too
// but not removed, so " m" does not equal "m".
std::u16string fold_blanks(std::u16string_view text) {
  std::u16string out;
  bool in_blank = false;
  for (char16_t c : text) {
    if (is_blank(c)) {
      if (!in_blank) out.push_back(u' ');
      in_blank = true;
    } else {
      out.push_back(c);
      in_blank = false;
    }
  }
  return out;
}

}  // namespace

// The static local is built on the first call and lives until the program ends, so views into it
// may be kept.
const UnitVocabulary& UnitVocabulary::instance() {
  static const UnitVocabulary vocabulary;
  return vocabulary;
}

// Works in a fixed order: gather the spellings, derive the case variants, build the trie, then
// fill the map from the weakest source to the strongest.
UnitVocabulary::UnitVocabulary() {
  std::unordered_set<std::u16string> recognised;
  // The symbols enter the trie only. One that no table translates has no canonical entry, and
  // normalize_unit then leaves it as written.
  for (auto symbol : unit_symbols()) recognised.emplace(symbol);
  Entries words = unit_word_table();
  Entries chinese = chinese_unit_table();
  Entries areas = area_volume_table();
  // The units go in beside the words, so that a text which already uses the canonical symbol, such
  // as kWh, is matched as well.
  for (const auto* table : {&words, &chinese}) {
    for (const auto& [spelling, unit] : *table) {
      recognised.insert(spelling);
      recognised.insert(unit);
    }
  }
  // The units of this table stay out: "mm^2" is read as the spelling "mm" with an exponent.
  for (const auto& [spelling, unit] : areas) recognised.insert(spelling);
  // Comes after all other spellings are in, because the variants must avoid every one of them.
  Entries variants = case_variants(recognised);
  for (const auto& [spelling, unit] : variants) recognised.insert(spelling);
  std::vector<std::u16string> spellings;
  spellings.reserve(recognised.size());
  for (const auto& spelling : recognised) {
    if (std::u16string folded = fold_blanks(spelling); !folded.empty()) spellings.push_back(std::move(folded));
  }
  // add_nodes needs sorted and distinct spellings. Folding can make two of them equal, and a
  // repeated one would be read past its end.
  std::sort(spellings.begin(), spellings.end());
  spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
  add_nodes(spellings, 0, spellings.size(), 0);

  auto put = [&](const Entries& entries) {
    // Assignment, not emplace: the entry put last stays.
    for (const auto& [spelling, unit] : entries) canonical_[fold_blanks(spelling)] = unit;
  };
  put(variants);
  // These pairs reach the map but not the trie, which is already built. They take effect in a
  // match only where the symbols or tables above supplied the same spelling.
  put({{u"％", u"%"}, {u"hz", u"Hz"}, {u"khz", u"kHz"}, {u"mhz", u"mHz"}, {u"l", u"L"}, {u"ml", u"mL"},
       {u"µl", u"µL"}, {u"ul", u"uL"}, {u"℃", u"°C"}, {u"℉", u"°F"}, {u"\u2126", u"\u03A9"},
       {u"bytes", u"byte"}, {u"mph", u"mi/h"}});
  put(words);
  put(chinese);
  // The area and volume words go in last, so no other table can replace their units.
  put(areas);
  for (const auto& [spelling, unit] : chinese) {
    // Entries with Latin letters or signs are left out, so that the list holds pure Han names. The
    // sort and unique below remove a name that was both generated and overridden.
    if (std::all_of(spelling.begin(), spelling.end(), [](char16_t c) { return is_han(c); })) {
      chinese_names_.push_back(spelling);
    }
  }
  std::sort(chinese_names_.begin(), chinese_names_.end());
  chinese_names_.erase(std::unique(chinese_names_.begin(), chinese_names_.end()), chinese_names_.end());
  area_volume_ = areas;
}

// Adds the node for the common prefix (of length `depth`) of sorted[begin, end) and,
// below it, the nodes of the rest of those spellings; returns the node's index.
std::uint32_t UnitVocabulary::add_nodes(const std::vector<std::u16string>& sorted, std::size_t begin,
                                        std::size_t end, std::size_t depth) {
  // The node is kept as an index and not as a reference, because the recursion below grows nodes_
  // and may move it. The first call must find nodes_ empty, so that the root gets index 0.
  const auto node = static_cast<std::uint32_t>(nodes_.size());
  nodes_.emplace_back();
  // Sorted, a spelling that ends here comes first.
  if (begin < end && sorted[begin].size() == depth) {
    nodes_[node].terminal = true;
    ++begin;
  }
  // One edge per next character, laid out together before any node below is added.
  std::vector<std::size_t> group_starts;
  // With "m", "mm" and "mol" at depth 1, "m" has just been taken as the end of a spelling, and the
  // groups start at "mm" and "mol", one for each next character.
  for (std::size_t k = begin; k < end; ++k) {
    if (k == begin || sorted[k][depth] != sorted[k - 1][depth]) group_starts.push_back(k);
  }
  const auto first_edge = static_cast<std::uint32_t>(edges_.size());
  nodes_[node].first_edge = first_edge;
  nodes_[node].edge_count = static_cast<std::uint32_t>(group_starts.size());
  // Reserves the whole run of edges before the recursion adds its own behind it; otherwise the
  // children of a node would not lie side by side and child() could not search them.
  edges_.resize(edges_.size() + group_starts.size());
  for (std::size_t g = 0; g < group_starts.size(); ++g) {
    const std::size_t group_end = g + 1 < group_starts.size() ? group_starts[g + 1] : end;
    const char16_t character = sorted[group_starts[g]][depth];
    // The result is stored in a local first. The recursion resizes edges_, so a reference to the
    // edge taken before the call could dangle.
    const std::uint32_t below = add_nodes(sorted, group_starts[g], group_end, depth + 1);
    edges_[first_edge + g] = {character, below};
  }
  return node;
}

// The binary search works because the edges follow the order of the sorted spellings. Index 0 can
// mean "no child", as no edge leads to the root.
std::uint32_t UnitVocabulary::child(std::uint32_t node, char16_t character) const {
  const auto first = edges_.begin() + nodes_[node].first_edge;
  const auto last = first + nodes_[node].edge_count;
  const auto found =
      std::lower_bound(first, last, character, [](const Edge& edge, char16_t c) { return edge.character < c; });
  return found != last && found->character == character ? found->node : kNoNode;
}

// Looks up the exact text, so the caller must fold blanks first. The returned view points into the
// map and stays valid because the map is not changed after construction.
std::u16string_view UnitVocabulary::canonical(std::u16string_view spelling) const {
  auto it = canonical_.find(std::u16string(spelling));
  return it == canonical_.end() ? std::u16string_view() : std::u16string_view(it->second);
}

bool UnitVocabulary::is_spelling(std::u16string_view spelling) const {
  const std::u16string folded = fold_blanks(spelling);
  if (folded.empty()) return false;
  std::uint32_t node = 0;
  for (const char16_t c : folded) {
    node = child(node, c);
    if (node == kNoNode) return false;
  }
  // Reaching a node is not enough: a mere beginning of a longer spelling also has one.
  return nodes_[node].terminal;
}

// One walk down the trie collects the end of each spelling it passes, so "mmol" gives the offsets
// of mmol, mm and m. The ends are offsets in `text`, with its blanks unfolded.
std::vector<std::size_t> UnitVocabulary::spellings_at(std::u16string_view text, std::size_t at) const {
  std::vector<std::size_t> ends;
  std::uint32_t node = 0;
  std::size_t i = at;
  while (i < text.size()) {
    char16_t c = text[i];
    std::size_t step = 1;
    // A run of blanks counts as the one space stored in the trie, but the position moves over the
    // whole run.
    if (is_blank(c)) {
      c = u' ';
      while (i + step < text.size() && is_blank(text[i + step])) ++step;
    }
    node = child(node, c);
    if (node == kNoNode) break;
    i += step;
    if (nodes_[node].terminal) ends.push_back(i);
  }
  // The walk meets the shortest spelling first, and callers try the longest first.
  std::reverse(ends.begin(), ends.end());
  return ends;
}

namespace {

// ¹, ² and ³ have code points outside the block that holds ⁰ and ⁴ to ⁹, so they are tested one by
// one.
bool is_superscript_digit(char16_t c) {
  return c == u'⁰' || c == u'¹' || c == u'²' || c == u'³' || (c >= u'⁴' && c <= u'⁹');
}
bool is_superscript_sign(char16_t c) { return c == u'⁺' || c == u'⁻'; }

std::size_t skip_blanks(std::u16string_view text, std::size_t i) {
  while (i < text.size() && is_blank(text[i])) ++i;
  return i;
}

// Optional exponent after a unit: blanks, "^" and a signed integer, or superscripts.
std::size_t exponent_end(std::u16string_view text, std::size_t i, bool* found = nullptr) {
  if (found) *found = false;
  std::size_t j = skip_blanks(text, i);
  if (j < text.size() && text[j] == u'^') {
    std::size_t k = skip_blanks(text, j + 1);
    if (k < text.size() && (text[k] == u'+' || text[k] == u'-' || text[k] == u'−')) ++k;
    std::size_t digits = k;
    while (k < text.size() && is_ascii_digit(text[k])) ++k;
    if (k > digits) {
      if (found) *found = true;
      return k;
    }
    // A "^" without digits is no exponent. Returning `i` and not `j` also gives back the blanks
    // that were skipped.
    return i;
  }
  // Starts at `i`, so superscripts must touch the unit, whereas "^" may follow blanks.
  std::size_t k = i;
  while (k < text.size() && (is_superscript_digit(text[k]) || is_superscript_sign(text[k]))) ++k;
  bool has_digit = false;
  for (std::size_t m = i; m < k; ++m) has_digit = has_digit || is_superscript_digit(text[m]);
  // A sign alone, as in "m⁻", does not count as an exponent.
  if (has_digit) {
    if (found) *found = true;
    return k;
  }
  return i;
}

// Keeps "m" from matching inside "mx" or "m3". A digit may follow a Han character, so 米3 still
// ends after 米, and a character outside ASCII does not block the end.
bool ends_unit_properly(std::u16string_view text, std::size_t end) {
  if (end >= text.size()) return true;
  char32_t next = code_point_at(text, end);
  if (!is_ascii_alnum(next)) return true;
  return is_han(code_point_before(text, end)) && is_ascii_digit(next);
}

// A further part of a compound unit starting at `i`; returns its end or `i`.
std::size_t compound_part_end(std::u16string_view text, std::size_t i) {
  const auto& vocabulary = UnitVocabulary::instance();
  std::size_t j = skip_blanks(text, i);
  if (j < text.size() && (text[j] == u'/' || text[j] == u'·' || text[j] == u'⋅' || text[j] == u'×' ||
                          text[j] == u'每')) {
    std::size_t k = skip_blanks(text, j + 1);
    auto ends = vocabulary.spellings_at(text, k);
    if (!ends.empty()) return exponent_end(text, ends.front());
    // An operator with no unit after it belongs to the surrounding text, so the unit ends before
    // it.
    return i;
  }
  // Without an operator, a further part must be set off by a blank.
  if (j == i) return i;
  for (std::u16string_view word : {u"per", u"pro"}) {
    if (text.substr(j, word.size()) == word) {
      std::size_t k = j + word.size();
      std::size_t after = skip_blanks(text, k);
      // "per" needs a blank after it, so that a longer word beginning with these letters is not
      // taken for it.
      if (after > k) {
        auto ends = vocabulary.spellings_at(text, after);
        if (!ends.empty()) return exponent_end(text, ends.front());
      }
    }
  }
  auto ends = vocabulary.spellings_at(text, j);
  if (!ends.empty()) {
    bool has_exponent = false;
    std::size_t end = exponent_end(text, ends.front(), &has_exponent);
    // Two units with only a blank between them are joined only if the second has an exponent: "m
    // s^-1" is one unit. Without this, a following word that happens to be a unit spelling would
    // be swallowed.
    if (has_exponent) return end;
  }
  return i;
}

}  // namespace

// Tries the spellings from the longest down. For each it gathers the possible ends as parts are
// added, then takes the furthest that ends properly. In "m/sx" the ends are 1 and 3; 3 runs into
// "x", so the match is "m" with length 1.
std::size_t match_unit(std::u16string_view text, std::size_t at) {
  const auto& vocabulary = UnitVocabulary::instance();
  for (std::size_t spelling_end : vocabulary.spellings_at(text, at)) {
    std::vector<std::size_t> ends = {exponent_end(text, spelling_end)};
    for (;;) {
      std::size_t next = compound_part_end(text, ends.back());
      // compound_part_end returns its argument when nothing more follows, which ends the loop; any
      // other result lies further on.
      if (next == ends.back()) break;
      ends.push_back(next);
    }
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
      if (ends_unit_properly(text, *it)) return *it - at;
    }
  }
  return 0;
}

std::u16string normalize_unit(std::u16string_view unit) {
  const auto& vocabulary = UnitVocabulary::instance();
  std::u16string text;
  // Look-alike characters are unified first, since the later passes and the map know only one of
  // each.
  for (char16_t c : unit) {
    if (c == u'μ') c = u'µ';
    if (c == u'−') c = u'-';
    if (c == u'⋅') c = u'·';
    text.push_back(c);
  }
  // Blanks around "/", "·", "×" and before "^" go.
  std::u16string tight;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (is_blank(c)) {
      std::size_t j = i;
      while (j < text.size() && is_blank(text[j])) ++j;
      bool before_operator = j < text.size() && (text[j] == u'/' || text[j] == u'·' || text[j] == u'×' || text[j] == u'^');
      bool after_operator = !tight.empty() && (tight.back() == u'/' || tight.back() == u'·' || tight.back() == u'×');
      if (before_operator || after_operator) {
        // The loop adds one, so this continues at the first character after the blanks.
        i = j - 1;
        continue;
      }
    }
    // Drops blanks after "^", so "m ^ 2" becomes "m^2". Other blanks stay for now: "per" is
    // recognised later by the blanks around it.
    if (is_blank(c) && !tight.empty() && tight.back() == u'^') continue;
    tight.push_back(c);
  }
  // Superscripts become "^" and ASCII.
  std::u16string plain;
  for (std::size_t i = 0; i < tight.size(); ++i) {
    char16_t c = tight[i];
    if (is_superscript_digit(c) || is_superscript_sign(c)) {
      // One "^" for the whole run: "s⁻¹" becomes "s^-1".
      plain.push_back(u'^');
      for (; i < tight.size() && (is_superscript_digit(tight[i]) || is_superscript_sign(tight[i])); ++i) {
        char16_t s = tight[i];
        if (s == u'⁺') plain.push_back(u'+');
        else if (s == u'⁻') plain.push_back(u'-');
        else if (s == u'¹') plain.push_back(u'1');
        else if (s == u'²') plain.push_back(u'2');
        else if (s == u'³') plain.push_back(u'3');
        else plain.push_back(static_cast<char16_t>(u'0' + (s - u'⁰')));
      }
      // The inner loop stopped on the first character that is not a superscript; stepping back
      // lets the outer loop read it.
      --i;
      continue;
    }
    plain.push_back(c);
  }
  // Each spelling, as a whole, becomes its canonical unit.
  std::u16string mapped;
  for (std::size_t i = 0; i < plain.size();) {
    // A spelling may not start in the middle of a word. The test covers ASCII only, so in 米每秒 the
    // unit 秒 is still found after 每.
    bool glued_before = i > 0 && is_ascii_alnum(plain[i - 1]);
    bool replaced = false;
    if (!glued_before) {
      for (std::size_t end : vocabulary.spellings_at(plain, i)) {
        // When the longest spelling runs on into a letter or digit, a shorter one is tried.
        if (end < plain.size() && is_ascii_alnum(plain[end])) continue;
        std::u16string folded = fold_blanks(std::u16string_view(plain).substr(i, end - i));
        auto canonical = vocabulary.canonical(folded);
        // No canonical entry means the spelling is kept as written, so "mm" in "mm^2" passes
        // through if nothing translates it.
        mapped += canonical.empty() ? std::u16string(plain.substr(i, end - i)) : std::u16string(canonical);
        i = end;
        replaced = true;
        break;
      }
    }
    if (!replaced) mapped.push_back(plain[i++]);
  }
  // "per"/"pro" between blanks and "每" mean "/".
  std::u16string out;
  // Runs after the spellings are replaced: "meters per second" is "m per s" by now and becomes
  // "m/s" here.
  for (std::size_t i = 0; i < mapped.size();) {
    if (mapped[i] == u'每') {
      out.push_back(u'/');
      ++i;
      continue;
    }
    if (is_blank(mapped[i])) {
      std::size_t j = skip_blanks(mapped, i);
      for (std::u16string_view word : {u"per", u"pro"}) {
        // Both words have three letters, which the fixed 3 here and below depends on.
        if (std::u16string_view(mapped).substr(j, 3) == word) {
          std::size_t k = skip_blanks(mapped, j + 3);
          if (k > j + 3) {
            out.push_back(u'/');
            i = k;
            // Leaves both loops without copying the blank; a blank that leads to no such word is
            // copied below.
            goto next;
          }
        }
      }
    }
    out.push_back(mapped[i++]);
  next:;
  }
  return out;
}

}  // namespace sorvantide::local_qa::numbers
