# Termbase reader B: reads the MultiTerm XML that the Glossary Converter made of a
# termbase and writes terms.jsonl, summary.json and progress.json into the output
# folder, or error.txt and exit code 1 on failure. Streams the document concept by
# concept.
param(
  [Parameter(Mandatory = $true)][string]$Database,
  [Parameter(Mandatory = $true)][string]$SourceLanguage,
  [Parameter(Mandatory = $true)][string]$TargetLanguage,
  [Parameter(Mandatory = $true)][string]$OutputDirectory
)
$ErrorActionPreference = 'Stop'
try {
  $source = @'
using System;
using System.Collections.Generic;
using System.IO;
using System.Text;
using System.Web.Script.Serialization;
using System.Xml;

public static class SorvantideConvertedTermbaseReader {
  const int MaxConcepts = 100000;
  const long MaxTermsBytes = 104857600;

  static string Base(string code) {
    string lowered = code.ToLowerInvariant().Replace('_', '-');
    int dash = lowered.IndexOf('-');
    return dash < 0 ? lowered : lowered.Substring(0, dash);
  }

  static List<string> Terms(XmlElement concept, string code) {
    var exact = new List<XmlElement>();
    var related = new List<XmlElement>();
    foreach (XmlNode node in concept.SelectNodes("languageGrp")) {
      var group = (XmlElement)node;
      XmlElement language = group["language"];
      if (language == null || !language.HasAttribute("lang")) continue;
      string lang = language.GetAttribute("lang");
      if (string.Equals(lang, code, StringComparison.OrdinalIgnoreCase)) exact.Add(group);
      if (Base(lang) == Base(code)) related.Add(group);
    }
    List<XmlElement> chosen = exact.Count > 0 ? exact : related;
    if (chosen.Count > 1)
      throw new InvalidOperationException("Ambiguous language indexes for " + code + "; select a more specific language pair.");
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
    settings.MaxCharactersInDocument = 104857600;
    int total = 0;
    int skipped = 0;
    long written = 0;
    var seen = new HashSet<string>();
    using (var reader = XmlReader.Create(database, settings))
    using (var terms = new StreamWriter(Path.Combine(outputDirectory, "terms.jsonl"), false, new UTF8Encoding(false))) {
      reader.MoveToContent();
      if (reader.Name != "mtf") throw new InvalidOperationException("Expected MultiTerm XML output from Glossary Converter.");
      bool positioned = reader.ReadToFollowing("conceptGrp");
      while (positioned) {
        total++;
        if (total > MaxConcepts) throw new InvalidOperationException("Termbase exceeds the 100,000 concept import limit.");
        var document = new XmlDocument();
        document.XmlResolver = null;
        using (XmlReader subtree = reader.ReadSubtree()) document.Load(subtree);
        // ReadSubtree leaves the reader on the concept's end; step past it and see
        // whether the next concept starts right there before searching further.
        reader.Read();
        XmlElement concept = document.DocumentElement;
        XmlElement idElement = concept["concept"];
        string id = idElement == null ? "" : idElement.InnerText.Trim();
        if (id.Length == 0 || !seen.Add(id)) throw new InvalidOperationException("Missing or duplicate termbase concept ID.");
        List<string> sourceTerms = Terms(concept, sourceLanguage);
        List<string> targetTerms = Terms(concept, targetLanguage);
        if (sourceTerms.Count > 0 && targetTerms.Count > 0) {
          var line = new Dictionary<string, object>();
          line["conceptId"] = id;
          line["sourceTerms"] = sourceTerms;
          line["targetTerms"] = targetTerms;
          string text = json.Serialize(line);
          written += Encoding.UTF8.GetByteCount(text) + 2;
          if (written > MaxTermsBytes) throw new InvalidOperationException("Imported terminology exceeds the 100 MB limit.");
          terms.Write(text + "\r\n");
        } else {
          skipped++;
        }
        positioned = (reader.NodeType == XmlNodeType.Element && reader.Name == "conceptGrp") ||
                     reader.ReadToFollowing("conceptGrp");
      }
    }
    WriteAll(Path.Combine(outputDirectory, "summary.json"), "{\"total\":" + total + ",\"skipped\":" + skipped + "}");
    WriteAll(Path.Combine(outputDirectory, "progress.json"), "{\"completed\":" + total + ",\"total\":" + total + "}");
  }
}
'@
  Add-Type -TypeDefinition $source -ReferencedAssemblies @('System.Xml', 'System.Web.Extensions')
  [SorvantideConvertedTermbaseReader]::Read($Database, $SourceLanguage, $TargetLanguage, $OutputDirectory)
  exit 0
} catch {
  $failure = $_.Exception
  while ($null -ne $failure.InnerException) { $failure = $failure.InnerException }
  [System.IO.File]::WriteAllText((Join-Path $OutputDirectory 'error.txt'), $failure.Message, (New-Object System.Text.UTF8Encoding($false)))
  exit 1
}
