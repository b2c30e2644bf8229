// The C# wrapper against the library's built-in dictionary: a self-checking
// program (exit status 0 when every case passes). Run it through
// tests/isolated.sh, so that no dictionary file on the machine answers, with
// VELTORIX_LIBRARY naming the library that a <dllmap> sends "veltorix" to.

using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using Veltorix;

static class VeltorixTests
{
    static int failures;

    static void Case(string name, Action test)
    {
        try {
            test();
            Console.WriteLine("ok    " + name);
        } catch (Exception e) {
            failures++;
            Console.WriteLine("FAIL  " + name + ": " + e.GetType().Name + ": " + e.Message);
        }
    }

    static void Equal<T>(T expected, T actual, string what = "")
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new Exception(string.Format("{0} expected <{1}>, got <{2}>", what,
                expected == null ? "null" : expected.ToString(),
                actual == null ? "null" : actual.ToString()));
    }

    static void Throws<E>(Action action) where E : Exception
    {
        try {
            action();
        } catch (E) {
            return;
        }
        throw new Exception("no " + typeof(E).Name);
    }

    static string Show(Record? r)
    {
        return r.HasValue ? string.Join("|", r.Value.Code, r.Value.Qualifier1, r.Value.Qualifier2,
            r.Value.Label) : "null";
    }

    static int Main()
    {
        var labels = new[] {
            new[] { "G09", "75", "", "", "Paris (75)" },
            new[] { "G09   ", "75 ", "", "", "Paris (75)" },   // trimmed by the library
            new[] { "G09", " 75", "", "", null },
            new[] { "G09", "76x", "", "", null },
            new[] { "G102", "30", "3", "", "Zone B" },
            new[] { "G102", "30", "1", "", "Zone C" },
            new[] { "G102", "30", "", "", null },
            new[] { "G102", "99", "anything", "", "Non définie" },
            new[] { "G100", "75", "", "", "Psychiatrie de l’enfant et de l'adolescent" },
        };
        foreach (var c in labels)
            Case("Label " + string.Join(",", c.Take(4)), () =>
                Equal(c[4], Dictionary.Label(c[0], c[1], c[2], c[3])));

        Case("Label leaves the caller's strings as they were", () => {
            string table = "G09  ", code = "75 ";
            Equal("Paris (75)", Dictionary.Label(table, code));
            Equal("G09  ", table);
            Equal("75 ", code);
        });

        foreach (string table in new[] { "G10", "g09", "" }) {
            string t = table;
            Case("unknown table \"" + t + "\"", () => {
                Throws<KeyNotFoundException>(() => Dictionary.Label(t, "75"));
                Throws<KeyNotFoundException>(() => Dictionary.RecordAt(t, 1));
                Throws<KeyNotFoundException>(() => Dictionary.Info(t));
            });
        }

        var records = new[] {
            Tuple.Create("G09", 2, "01|||Ain (01)"),
            Tuple.Create("G09", 118, "99|||TEST CNDA (99)"),
            Tuple.Create("G102", 20, "99|*||Non définie"),
            Tuple.Create("G09", 0, "null"),
            Tuple.Create("G09", 119, "null"),
            Tuple.Create("G09", 0x10002, "null"),   // not record 2
            Tuple.Create("G09", -1, "null"),
        };
        foreach (var c in records)
            Case("RecordAt " + c.Item1 + " " + c.Item2, () =>
                Equal(c.Item3, Show(Dictionary.RecordAt(c.Item1, c.Item2))));

        Case("Info G09", () => {
            TableInfo i = Dictionary.Info("G09");
            Equal("Codes départements", i.Description);
            Equal("Département", i.Field);
            Equal(118, i.Records);
            Equal(44, i.LargestRecordSize);
        });
        Case("Info NOM_TABLE", () => {
            TableInfo i = Dictionary.Info("NOM_TABLE ");
            Equal("Noms des tables|Nom de la table|29|48",
                string.Join("|", i.Description, i.Field, i.Records, i.LargestRecordSize));
        });

        Case("Version", () => {
            VersionInfo v = Dictionary.Version();
            Equal("Version : 01.07 - 06/11/2001", v.Label);
            Equal(true, System.Text.RegularExpressions.Regex.IsMatch(v.Checksum, "^SHA-1 : [0-9A-F]{40}$"),
                v.Checksum);
            Equal(29, v.TableCount);
        });
        Case("LoadStatus: the built-in text answers", () => Equal(2, Dictionary.LoadStatus));

        Case("a NUL in a name", () => {
            Throws<ArgumentException>(() => Dictionary.Label("G09\0", "75"));
            Throws<ArgumentException>(() => Dictionary.Label("G09", "75", "", "\0"));
            Throws<ArgumentException>(() => Dictionary.Info("G\09"));
        });
        Case("a character with no byte", () => {
            Throws<ArgumentException>(() => Dictionary.Label("G09", "€"));
            Throws<ArgumentException>(() => Dictionary.Label("G\u2018", "75"));
            Throws<ArgumentException>(() => Dictionary.RecordAt("\uD83D\uDE00", 1));
        });
        Case("a null name", () => {
            Throws<ArgumentNullException>(() => Dictionary.Label(null, "75"));
            Throws<ArgumentNullException>(() => Dictionary.Label("G09", "75", null));
            Throws<ArgumentNullException>(() => Dictionary.Info(null));
        });
        Case("the charset: 0x92 and ’ both ways, Latin-1 as itself", () => {
            Equal("l’é\u00FF", Charset.Decode(new byte[] { 0x6C, 0x92, 0xE9, 0xFF }, 4));
            Equal("6C-92-E9-92-00", BitConverter.ToString(Charset.Encode("l’é\u0092", "s")));
        });

        Case("the library under test is the one loaded", () => {
            string expected = Environment.GetEnvironmentVariable("VELTORIX_LIBRARY");
            if (string.IsNullOrEmpty(expected) || !File.Exists("/proc/self/maps"))
                return;
            Dictionary.LoadStatus.ToString();
            var mapped = File.ReadAllLines("/proc/self/maps")
                .Where(l => l.Contains("libveltorix")).Select(l => l.Substring(l.IndexOf('/')))
                .Distinct().ToArray();
            Equal(Path.GetFullPath(expected), string.Join(",", mapped));
        });

        Console.WriteLine(failures == 0 ? "every case passed" : failures + " case(s) failed");
        return failures == 0 ? 0 : 1;
    }
}
