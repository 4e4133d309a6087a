/*
 * Holds the visitor-facing words of the pages as one constant table, a row a language, and builds
 * counted phrases from them. A caller takes a row from FindPageWords, or from EnglishPageWords
 * when that gives null, and passes it to Counted together with one of the row's counted words.
 * Counted lets FormOf choose the singular, few or many form by the row's plural rule, then has
 * Filled put the number in. The rows are filled by position, so their values must stand in the
 * order of the fields of PageWords. Nothing changes the table after it is set up.
 */
#include "vitrine/page/page_words.h"

#include <algorithm>

#include "lib/text/text.h"

// clang-format off: the tables below are laid out by hand, in the columns that show their order.

namespace {

// Every language in one place; a translation keeps the placeholders ({m}, {n}, {name}) and may
// move them.
const PageWords kWords[] = {
    {"en",
     PluralRule::kOneOther,
     '.',
     "Name",
     "Size",
     "Date",
     "Description",
     "Filter",
     "{m} of {n} shown",
     "Copy",
     "Copied",
     "Copy the checksum of {name}",
     "Last updated:",
     "Folders",
     "Checksums:",
     "check downloaded files with",
     "Web page created with",
     "updated",
     "Total",
     "Parent folder",
     {"{n} folder", "", "{n} folders"},
     {"{n} file", "", "{n} files"},
     {"{n} entry", "", "{n} entries"},
     {"Folder", "Archive", "Disc image", "Package", "Text", "Document", "Image", "Audio", "Video", "Source code",
      "Checksums or signature", "File"},
     "signed:"},
    {"de",
     PluralRule::kOneOther,
     ',',
     "Name",
     "Größe",
     "Datum",
     "Beschreibung",
     "Filter",
     "{m} von {n} angezeigt",
     "Kopieren",
     "Kopiert",
     "Prüfsumme von {name} kopieren",
     "Zuletzt aktualisiert:",
     "Ordner",
     "Prüfsummen:",
     "heruntergeladene Dateien prüfen mit",
     "Webseite erstellt mit",
     "aktualisiert",
     "Gesamt",
     "Übergeordneter Ordner",
     {"{n} Ordner", "", "{n} Ordner"},
     {"{n} Datei", "", "{n} Dateien"},
     {"{n} Eintrag", "", "{n} Einträge"},
     {"Ordner", "Archiv", "Datenträgerabbild", "Paket", "Text", "Dokument", "Bild", "Audio", "Video", "Quelltext",
      "Prüfsummen oder Signatur", "Datei"},
     "signiert:"},
    {"fr",
     PluralRule::kZeroOneOther,
     ',',
     "Nom",
     "Taille",
     "Date",
     "Description",
     "Filtrer",
     "{m} sur {n} affichés",
     "Copier",
     "Copié",
     "Copier la somme de contrôle de {name}",
     "Dernière mise à jour :",
     "Dossiers",
     "Sommes de contrôle :",
     "vérifiez les fichiers téléchargés avec",
     "Page web créée avec",
     "mis à jour",
     "Total",
     "Dossier parent",
     {"{n} dossier", "", "{n} dossiers"},
     {"{n} fichier", "", "{n} fichiers"},
     {"{n} entrée", "", "{n} entrées"},
     {"Dossier", "Archive", "Image disque", "Paquet", "Texte", "Document", "Image", "Audio", "Vidéo", "Code source",
      "Sommes de contrôle ou signature", "Fichier"},
     "signé :"},
    {"es",
     PluralRule::kOneOther,
     ',',
     "Nombre",
     "Tamaño",
     "Fecha",
     "Descripción",
     "Filtrar",
     "{m} de {n} mostrados",
     "Copiar",
     "Copiado",
     "Copiar la suma de comprobación de {name}",
     "Última actualización:",
     "Carpetas",
     "Sumas de comprobación:",
     "compruebe los archivos descargados con",
     "Página web creada con",
     "actualizado",
     "Total",
     "Carpeta superior",
     {"{n} carpeta", "", "{n} carpetas"},
     {"{n} archivo", "", "{n} archivos"},
     {"{n} entrada", "", "{n} entradas"},
     {"Carpeta", "Archivo comprimido", "Imagen de disco", "Paquete", "Texto", "Documento", "Imagen", "Audio", "Vídeo",
      "Código fuente", "Sumas de comprobación o firma", "Archivo"},
     "firmado:"},
    {"it",
     PluralRule::kOneOther,
     ',',
     "Nome",
     "Dimensione",
     "Data",
     "Descrizione",
     "Filtra",
     "{m} di {n} mostrati",
     "Copia",
     "Copiato",
     "Copia il checksum di {name}",
     "Ultimo aggiornamento:",
     "Cartelle",
     "Checksum:",
     "verifica i file scaricati con",
     "Pagina web creata con",
     "aggiornato",
     "Totale",
     "Cartella superiore",
     {"{n} cartella", "", "{n} cartelle"},
     {"{n} file", "", "{n} file"},
     {"{n} voce", "", "{n} voci"},
     {"Cartella", "Archivio", "Immagine disco", "Pacchetto", "Testo", "Documento", "Immagine", "Audio", "Video",
      "Codice sorgente", "Checksum o firma", "File"},
     "firmato:"},
    {"nl",
     PluralRule::kOneOther,
     ',',
     "Naam",
     "Grootte",
     "Datum",
     "Beschrijving",
     "Filteren",
     "{m} van {n} getoond",
     "Kopiëren",
     "Gekopieerd",
     "Controlesom van {name} kopiëren",
     "Laatst bijgewerkt:",
     "Mappen",
     "Controlesommen:",
     "controleer gedownloade bestanden met",
     "Webpagina gemaakt met",
     "bijgewerkt",
     "Totaal",
     "Bovenliggende map",
     {"{n} map", "", "{n} mappen"},
     {"{n} bestand", "", "{n} bestanden"},
     {"{n} item", "", "{n} items"},
     {"Map", "Archief", "Schijfkopie", "Pakket", "Tekst", "Document", "Afbeelding", "Audio", "Video", "Broncode",
      "Controlesommen of handtekening", "Bestand"},
     "ondertekend:"},
    {"pl",
     PluralRule::kPolish,
     ',',
     "Nazwa",
     "Rozmiar",
     "Data",
     "Opis",
     "Filtruj",
     "Pokazano {m} z {n}",
     "Kopiuj",
     "Skopiowano",
     "Kopiuj sumę kontrolną pliku {name}",
     "Ostatnia aktualizacja:",
     "Foldery",
     "Sumy kontrolne:",
     "sprawdź pobrane pliki poleceniem",
     "Strona utworzona przez",
     "zaktualizowany",
     "Razem",
     "Folder nadrzędny",
     {"{n} folder", "{n} foldery", "{n} folderów"},
     {"{n} plik", "{n} pliki", "{n} plików"},
     {"{n} pozycja", "{n} pozycje", "{n} pozycji"},
     {"Folder", "Archiwum", "Obraz dysku", "Pakiet", "Tekst", "Dokument", "Obraz", "Dźwięk", "Wideo", "Kod źródłowy",
      "Sumy kontrolne lub podpis", "Plik"},
     "podpisane:"},
    {"pt",
     PluralRule::kZeroOneOther,
     ',',
     "Nome",
     "Tamanho",
     "Data",
     "Descrição",
     "Filtrar",
     "{m} de {n} mostrados",
     "Copiar",
     "Copiado",
     "Copiar a soma de verificação de {name}",
     "Última atualização:",
     "Pastas",
     "Somas de verificação:",
     "verifique os arquivos baixados com",
     "Página criada com",
     "atualizado",
     "Total",
     "Pasta superior",
     {"{n} pasta", "", "{n} pastas"},
     {"{n} arquivo", "", "{n} arquivos"},
     {"{n} entrada", "", "{n} entradas"},
     {"Pasta", "Arquivo compactado", "Imagem de disco", "Pacote", "Texto", "Documento", "Imagem", "Áudio", "Vídeo",
      "Código-fonte", "Somas de verificação ou assinatura", "Arquivo"},
     "assinado:"},
    {"ru",
     PluralRule::kRussian,
     ',',
     "Имя",
     "Размер",
     "Дата",
     "Описание",
     "Фильтр",
     "Показано {m} из {n}",
     "Копировать",
     "Скопировано",
     "Копировать контрольную сумму {name}",
     "Последнее обновление:",
     "Папки",
     "Контрольные суммы:",
     "проверьте загруженные файлы командой",
     "Страница создана программой",
     "обновлён",
     "Итого",
     "Родительская папка",
     {"{n} папка", "{n} папки", "{n} папок"},
     {"{n} файл", "{n} файла", "{n} файлов"},
     {"{n} запись", "{n} записи", "{n} записей"},
     {"Папка", "Архив", "Образ диска", "Пакет", "Текст", "Документ", "Изображение", "Аудио", "Видео", "Исходный код",
      "Контрольные суммы или подпись", "Файл"},
     "подписано:"},
    {"ja",
     PluralRule::kNone,
     '.',
     "名前",
     "サイズ",
     "日付",
     "説明",
     "絞り込み",
     "{n} 件中 {m} 件を表示",
     "コピー",
     "コピーしました",
     "{name} のチェックサムをコピー",
     "最終更新:",
     "フォルダー",
     "チェックサム:",
     "ダウンロードしたファイルの確認:",
     "作成:",
     "更新",
     "合計",
     "親フォルダー",
     {"{n} フォルダー", "", ""},
     {"{n} ファイル", "", ""},
     {"{n} 項目", "", ""},
     {"フォルダー", "アーカイブ", "ディスクイメージ", "パッケージ", "テキスト", "文書", "画像", "音声", "動画",
      "ソースコード", "チェックサムまたは署名", "ファイル"},
     "署名:"},
};

// The three slots of a CountedWord. Which numbers fall into which slot is up to the language's
// rule, so kOne can also stand for 0 or 21.
enum class Form { kOne, kFew, kMany };

// Maps a count to the slot its language uses. The result must be a slot that the rows with this
// rule fill: those with kOneOther or kZeroOneOther leave few empty, and those with kNone fill only
// one. An empty slot would lose the number as well as the word, because "{n}" is part of the form.
Form FormOf(PluralRule rule, std::int64_t n) {
  // The last two digits set the teens apart from other numbers with the same last digit: 112 gives
  // tens 12 and ones 2, 22 gives tens 22 and ones 2.
  const std::int64_t tens = n % 100;
  const std::int64_t ones = n % 10;
  // Shared by Polish and Russian: a last digit of 2 to 4, except in 12 to 14. So 3, 22 and 104 are
  // few, while 12 and 112 are not. A negative count has remainders of zero or below and is not few
  // either.
  const bool few = ones >= 2 && ones <= 4 && (tens < 12 || tens > 14);
  switch (rule) {
    case PluralRule::kOneOther:
      return n == 1 ? Form::kOne : Form::kMany;
    case PluralRule::kZeroOneOther:
      return n == 0 || n == 1 ? Form::kOne : Form::kMany;
    case PluralRule::kPolish:
      // Polish has the singular for 1 alone, so the whole number is compared: 21 has ones 1, is
      // not few, and ends as many ("21 plików").
      return n == 1 ? Form::kOne : few ? Form::kFew : Form::kMany;
    case PluralRule::kRussian:
      // Russian goes by the last digit: 21 takes the singular ("21 файл"), while 11 is held back
      // by the test of tens and becomes many ("11 файлов").
      return ones == 1 && tens != 11 ? Form::kOne : few ? Form::kFew : Form::kMany;
    case PluralRule::kNone:
      // Leaves the switch for the return below. There is no default label, so a compiler that
      // warns about unhandled enumerators can point here when a rule is added.
      break;
  }
  // A language with one form for every number keeps it in the first slot, as the Japanese row
  // does.
  return Form::kOne;
}

// Lowers ASCII letters only and does not depend on the locale; other bytes come back unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Compares the part of the tag before the first "-" or "_" with each row in turn: "DE-ch" is cut
// to "DE" and finds "de". The whole part has to match, so "deu" finds nothing, and neither does
// "-de", whose first part is empty.
const PageWords* FindPageWords(std::string_view language) {
  // Without a separator find_first_of gives npos, and substr then takes the whole tag.
  const std::string_view primary = language.substr(0, language.find_first_of("-_"));
  for (const PageWords& words : kWords) {
    // The sizes are compared first because std::equal is given no end for the second range and
    // would read past a shorter code. Only the caller's side is lowered, so the codes in the table
    // must be in lower case.
    if (primary.size() == words.language.size() && std::equal(primary.begin(), primary.end(), words.language.begin(),
                                                              [](char a, char b) { return Lower(a) == b; })) {
      // Points into the static table: it stays valid for the whole run, and the caller must not
      // delete it.
      return &words;
    }
  }
  return nullptr;
}

// Relies on the English row being the first of the table; a new language must not be put before
// it.
const PageWords& EnglishPageWords() { return kWords[0]; }

// For German files and a count of 3, FormOf gives kMany, the form is "{n} Dateien", and Filled
// makes "3 Dateien" of it. The word should come from the same row as the rule, since the rule
// decides which slots are filled.
std::string Counted(const PageWords& words, const CountedWord& word, std::int64_t count) {
  // Starts as the plural, which is why the kMany case below has nothing to set.
  std::string_view form = word.many;
  switch (FormOf(words.plural, count)) {
    case Form::kOne:
      form = word.one;
      break;
    case Form::kFew:
      form = word.few;
      break;
    case Form::kMany:
      break;
  }
  // The temporary number text lives until Filled has returned, and Filled copies it into its
  // result.
  return Filled(form, "{n}", DecimalText(count).str());
}

// Goes through the text once, from left to right, and does not search what it has inserted, so a
// value that itself holds the key is not expanded again. The key must not be empty, because the
// loop moves on by its length.
std::string Filled(std::string_view text, std::string_view key, std::string_view value) {
  std::string filled;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(key, at);
    // When no key is left, found is npos and the length is larger than what remains; substr cuts
    // it to the rest of the text. A key at the very end leaves at equal to the text's size, which
    // substr accepts and answers with an empty view.
    filled.append(text.substr(at, found - at));
    if (found == std::string_view::npos) return filled;
    filled.append(value);
    // With "{n}{n}" and the value "12", at goes from 0 to 3 to 6, and the result is "1212".
    at = found + key.size();
  }
}
// clang-format on
