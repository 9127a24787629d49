# Termbase reader A: reads a Trados termbase (.sdltb) through the interop assembly of an
# installed MultiTerm and writes terms.jsonl, summary.json and progress.json into the
# output folder, or error.txt and exit code 1 on failure. Runs in the 32-bit Windows
# PowerShell (MultiTerm's object model is 32-bit COM) with a single-threaded apartment.
param(
  [Parameter(Mandatory = $true)][string]$Database,
  [Parameter(Mandatory = $true)][string]$SourceLanguage,
  [Parameter(Mandatory = $true)][string]$TargetLanguage,
  [Parameter(Mandatory = $true)][string]$OutputDirectory
)
$ErrorActionPreference = 'Stop'
try {
  $roots = @('Trados\MultiTerm', 'SDL\SDL MultiTerm', 'SDL\MultiTerm') |
    ForEach-Object { Join-Path $env:ProgramFiles $_ } | Where-Object { Test-Path -LiteralPath $_ }
  $assembly = $roots |
    ForEach-Object { Get-ChildItem -LiteralPath $_ -Recurse -File -Filter 'Sdl.MultiTerm.TMO.Interop.dll' -ErrorAction SilentlyContinue } |
    Sort-Object -Property FullName -Descending | Select-Object -First 1
  if ($null -eq $assembly) { throw 'MULTITERM_UNAVAILABLE' }
  Add-Type -LiteralPath $assembly.FullName
  $source = @'
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using System.Web.Script.Serialization;
using System.Xml;

public static class SorvantideTermbaseReader {
  const int MaxConcepts = 100000;
  const long MaxTermsBytes = 104857600;
  const int MaxEntryChars = 1048576;

  static string Base(string code) {
    string lowered = code.ToLowerInvariant().Replace('_', '-');
    int dash = lowered.IndexOf('-');
    return dash < 0 ? lowered : lowered.Substring(0, dash);
  }

  static List<string> Terms(XmlDocument entry, string code) {
    var exact = new List<XmlElement>();
    var related = new List<XmlElement>();
    foreach (XmlElement group in entry.GetElementsByTagName("languageGrp")) {
      XmlElement language = group["language"];
      if (language == null || !language.HasAttribute("lang")) continue;
      string lang = language.GetAttribute("lang");
      if (string.Equals(lang, code, StringComparison.OrdinalIgnoreCase)) exact.Add(group);
      if (Base(lang) == Base(code)) related.Add(group);
    }
    List<XmlElement> chosen = exact.Count > 0 ? exact : related;
    if (chosen.Count > 1)
      throw new InvalidOperationException("Ambiguous language indexes for " + code +
        "; choose a specific language pair in MultiTerm and export it to Excel.");
    var terms = new List<string>();
    foreach (XmlElement group in chosen) {
      foreach (XmlNode node in group.SelectNodes("termGrp/term")) {
        string term = node.InnerText.Trim();
        if (term.Length > 0 && !terms.Contains(term)) terms.Add(term);
      }
    }
    return terms;
  }

  static void WriteAll(string path, string text) {
    File.WriteAllText(path, text, new UTF8Encoding(false));
  }

  public static void Read(string database, string sourceLanguage, string targetLanguage, string outputDirectory) {
    var json = new JavaScriptSerializer();
    json.MaxJsonLength = int.MaxValue;
    var settings = new XmlReaderSettings();
    settings.DtdProcessing = DtdProcessing.Prohibit;
    settings.XmlResolver = null;
    Sdl.MultiTerm.TMO.Interop.ApplicationClass application = null;
    Sdl.MultiTerm.TMO.Interop.Termbase termbase = null;
    try {
      application = new Sdl.MultiTerm.TMO.Interop.ApplicationClass();
      var repository = application.LocalRepository;
      repository.Connect("", "");
      repository.Termbases.Add(database, "", "");
      termbase = repository.Termbases[database];
      var ids = termbase.Entries.GetEntryIDs();
      int total = ids.Count;
      int skipped = 0;
      if (total > MaxConcepts)
        throw new InvalidOperationException("Termbase exceeds the 100,000 concept import limit. Export a smaller selection to Excel.");
      long written = 0;
      using (var terms = new StreamWriter(Path.Combine(outputDirectory, "terms.jsonl"), false, new UTF8Encoding(false))) {
        for (int i = 1; i <= total; i++) {
          string id = Convert.ToString(ids[i]);
          string content = termbase.Entries.Item(Convert.ToInt32(id)).Content.Content;
          if (content.Length > MaxEntryChars) throw new InvalidOperationException("Termbase entry is too large: " + id);
          var entry = new XmlDocument();
          entry.XmlResolver = null;
          using (var reader = XmlReader.Create(new StringReader(content), settings)) entry.Load(reader);
          List<string> sourceTerms = Terms(entry, sourceLanguage);
          List<string> targetTerms = Terms(entry, targetLanguage);
          if (sourceTerms.Count > 0 && targetTerms.Count > 0) {
            var concept = new Dictionary<string, object>();
            concept["conceptId"] = id;
            concept["sourceTerms"] = sourceTerms;
            concept["targetTerms"] = targetTerms;
            string line = json.Serialize(concept);
            written += Encoding.UTF8.GetByteCount(line) + 2;
            if (written > MaxTermsBytes) throw new InvalidOperationException("Imported terminology exceeds the 100 MB limit.");
            terms.Write(line + "\r\n");
          } else {
            skipped++;
          }
          if (i == 1 || i % 25 == 0 || i == total)
            WriteAll(Path.Combine(outputDirectory, "progress.json"), "{\"completed\":" + i + ",\"total\":" + total + "}");
        }
      }
      WriteAll(Path.Combine(outputDirectory, "summary.json"), "{\"total\":" + total + ",\"skipped\":" + skipped + "}");
    } finally {
      if (termbase != null) termbase.Close();
      if (application != null) Marshal.ReleaseComObject(application);
    }
  }
}
'@
  Add-Type -TypeDefinition $source -ReferencedAssemblies @($assembly.FullName, 'System.Xml', 'System.Web.Extensions')
  [SorvantideTermbaseReader]::Read($Database, $SourceLanguage, $TargetLanguage, $OutputDirectory)
  exit 0
} catch {
  $failure = $_.Exception
  while ($null -ne $failure.InnerException) { $failure = $failure.InnerException }
  [System.IO.File]::WriteAllText((Join-Path $OutputDirectory 'error.txt'), $failure.Message, (New-Object System.Text.UTF8Encoding($false)))
  exit 1
}
