// Veltorix.cs -- the VELTORIX dictionary library from C#.
//
// Veltorix.Native declares the library's five functions as its C header does;
// Veltorix.Dictionary wraps them:
//
//     string label = Veltorix.Dictionary.Label("G09", "75");   // "Paris (75)"
//
// The library is named "veltorix": on Windows that loads VELTORIX.dll (file
// names are not case-sensitive there), on Linux libveltorix.so (Mono and .NET
// both try the lib*.so form; Mono also follows a <dllmap dll="veltorix">).
// Windows looks for the DLL beside the .exe first (the standard DLL search
// order), and it must have the process's bits: an "Any CPU" program on 64-bit
// Windows needs the 64-bit DLL. On Linux libveltorix.so is the -dev package's
// link; with the library package alone map the name to libveltorix.so.5:
// <dllmap dll="veltorix" target="libveltorix.so.5"/> in program.exe.config.
// Compile this file into your own assembly, whose file name must not be
// Veltorix.dll: on Windows that is the library's own file name.
//
// Strings are handed to the library as byte arrays made for the call: it trims
// the names of trailing spaces in place, which must never reach a .NET string,
// and it writes each answer into a buffer of 521 bytes, which holds any string
// of any dictionary. Text is ISO 8859-1, with the byte 0x92 as ’ (U+2019).
// Written for C# 7 (Mono's mcs), so the nullable answers are plain `string`.
//
// MIT licence, Copyright (c) Equipe VELTORIX.

using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Veltorix
{
    /// <summary>The library's five functions, as include/veltorix.h declares them.</summary>
    /// <remarks>Results, the status, lengths and counts are 16-bit; a position or a
    /// length is a 32-bit slot of which the library reads the low 16 bits.</remarks>
    public static class Native
    {
        public const string Library = "veltorix";

        /// <summary>A buffer of this many bytes holds any string of any dictionary.</summary>
        public const int StringMax = 521;

        public const ushort Ok = 0;
        public const ushort TableNotFound = 12;
        public const ushort OutOfMemory = 14;
        public const ushort BadArgument = 15;
        public const ushort NoRecord = 255;

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern ushort ZEVTAB_VersionTables(
            out ushort status, [Out] byte[] version, [Out] byte[] checksum, out ushort tableCount);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern ushort ZEVTAB_InfosSurTable(
            out ushort status, [In, Out] byte[] table, [Out] byte[] tableDescription,
            [Out] byte[] fieldDescription, out ushort recordCount, out ushort largestRecordSize);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern ushort ZEVTAB_LectureLibelle(
            out ushort status, [In, Out] byte[] table, [In, Out] byte[] code,
            [In, Out] byte[] qualifier1, [In, Out] byte[] qualifier2,
            out ushort labelLength, [Out] byte[] label);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern ushort ZEVTAB_LectureEnregistrement(
            out ushort status, [In, Out] byte[] table, uint position, [Out] byte[] code,
            [Out] byte[] qualifier1, [Out] byte[] qualifier2,
            out ushort labelLength, [Out] byte[] label);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern ushort ZEVTAB_ISO8859EnEditable(
            [In] byte[] source, uint length, [Out] byte[] destination);
    }

    /// <summary>A record of a table, its strings as stored.</summary>
    public struct Record
    {
        public Record(string code, string qualifier1, string qualifier2, string label)
        {
            Code = code;
            Qualifier1 = qualifier1;
            Qualifier2 = qualifier2;
            Label = label;
        }

        public string Code { get; }
        public string Qualifier1 { get; }
        public string Qualifier2 { get; }
        public string Label { get; }
    }

    /// <summary>What a table holds.</summary>
    public struct TableInfo
    {
        public TableInfo(string description, string field, int records, int largestRecordSize)
        {
            Description = description;
            Field = field;
            Records = records;
            LargestRecordSize = largestRecordSize;
        }

        public string Description { get; }
        public string Field { get; }
        public int Records { get; }
        public int LargestRecordSize { get; }
    }

    /// <summary>The dictionary's version and checksum labels and its number of tables.</summary>
    public struct VersionInfo
    {
        public VersionInfo(string label, string checksum, int tableCount)
        {
            Label = label;
            Checksum = checksum;
            TableCount = tableCount;
        }

        public string Label { get; }
        public string Checksum { get; }
        public int TableCount { get; }
    }

    /// <summary>The dictionary's bytes and .NET strings: ISO 8859-1, except the byte
    /// 0x92, which is ’ (U+2019). Back to bytes, U+0000..U+00FF give their own byte
    /// and U+2019 gives 0x92; any other character has no byte.</summary>
    public static class Charset
    {
        const byte QuoteByte = 0x92;
        const char Quote = '\u2019';

        public static string Decode(byte[] bytes, int length)
        {
            var chars = new char[length];
            for (int i = 0; i < length; i++)
                chars[i] = bytes[i] == QuoteByte ? Quote : (char)bytes[i];
            return new string(chars);
        }

        /// <summary>The bytes up to the first NUL.</summary>
        public static string DecodeString(byte[] bytes)
        {
            int length = Array.IndexOf(bytes, (byte)0);
            return Decode(bytes, length < 0 ? bytes.Length : length);
        }

        /// <summary>The text's bytes followed by a NUL; ArgumentException for a
        /// character with no byte.</summary>
        public static byte[] Encode(string text, string what)
        {
            var bytes = new byte[text.Length + 1];
            for (int i = 0; i < text.Length; i++) {
                char c = text[i];
                if (c <= '\u00FF')
                    bytes[i] = (byte)c;
                else if (c == Quote)
                    bytes[i] = QuoteByte;
                else
                    throw new ArgumentException(string.Format(
                        "{0} \"{1}\": the character U+{2:X4} has no byte in ISO 8859-1",
                        what, text, (int)c), what);
            }
            return bytes;
        }
    }

    /// <summary>The dictionary's answers. An unknown table raises
    /// KeyNotFoundException; a dictionary that cannot be loaded for lack of memory,
    /// OutOfMemoryException (a later call loads again); an argument the library
    /// cannot take, ArgumentException.</summary>
    public static class Dictionary
    {
        /// <summary>The label of a code, or null when the table has no such record.</summary>
        public static string Label(string table, string code, string q1 = "", string q2 = "")
        {
            ushort status, length;
            var label = Buffer();
            ushort result = Native.ZEVTAB_LectureLibelle(out status, Name(table, "table"),
                Name(code, "code"), Name(q1, "q1"), Name(q2, "q2"), out length, label);
            if (result == Native.NoRecord)
                return null;
            Check(result, table);
            return Charset.Decode(label, length);
        }

        /// <summary>The record at a position (1 for the first), or null when there is none.</summary>
        public static Record? RecordAt(string table, int position)
        {
            // The library reads a 16-bit position; one it cannot see is asked as
            // 0, which no record has.
            uint slot = position >= 0 && position <= 0xFFFF ? (uint)position : 0u;
            ushort status, length;
            byte[] code = Buffer(), q1 = Buffer(), q2 = Buffer(), label = Buffer();
            ushort result = Native.ZEVTAB_LectureEnregistrement(out status, Name(table, "table"),
                slot, code, q1, q2, out length, label);
            if (result == Native.NoRecord)
                return null;
            Check(result, table);
            return new Record(Charset.DecodeString(code), Charset.DecodeString(q1),
                Charset.DecodeString(q2), Charset.Decode(label, length));
        }

        /// <summary>A table's description, field description, record count and
        /// largest record size. KeyNotFoundException also when the table is there
        /// but the catalogue tables hold no record for it.</summary>
        public static TableInfo Info(string table)
        {
            ushort status, count, largest;
            byte[] description = Buffer(), field = Buffer();
            ushort result = Native.ZEVTAB_InfosSurTable(out status, Name(table, "table"),
                description, field, out count, out largest);
            if (result == Native.NoRecord)
                throw new KeyNotFoundException(string.Format(
                    "the dictionary's catalogue does not describe table \"{0}\"", table));
            Check(result, table);
            return new TableInfo(Charset.DecodeString(description), Charset.DecodeString(field),
                count, largest);
        }

        /// <summary>The version and checksum labels (empty when missing) and the table count.</summary>
        public static VersionInfo Version()
        {
            ushort status;
            return VersionTables(out status);
        }

        /// <summary>0 when the dictionary file was read and accepted, otherwise why
        /// the built-in copy answers (2, 6, 18 or 20).</summary>
        public static int LoadStatus
        {
            get {
                ushort status;
                VersionTables(out status);
                return status;
            }
        }

        static VersionInfo VersionTables(out ushort status)
        {
            ushort count;
            byte[] version = Buffer(), checksum = Buffer();
            Check(Native.ZEVTAB_VersionTables(out status, version, checksum, out count), null);
            return new VersionInfo(Charset.DecodeString(version), Charset.DecodeString(checksum), count);
        }

        static byte[] Buffer()
        {
            return new byte[Native.StringMax];
        }

        // A writable NUL-terminated copy of a name, for the library to trim.
        static byte[] Name(string text, string what)
        {
            if (text == null)
                throw new ArgumentNullException(what);
            if (text.IndexOf('\0') >= 0)
                throw new ArgumentException(string.Format("{0} \"{1}\" holds a NUL character",
                    what, text.Replace("\0", "\\0")), what);
            return Charset.Encode(text, what);
        }

        static void Check(ushort result, string table)
        {
            switch (result) {
            case Native.Ok:
                return;
            case Native.TableNotFound:
                throw new KeyNotFoundException(string.Format(
                    "the dictionary has no table \"{0}\"", table));
            case Native.OutOfMemory:
                throw new OutOfMemoryException(
                    "out of memory loading the dictionary or indexing a table; try again");
            case Native.BadArgument:
                throw new ArgumentException("the library refused an argument (result 15)");
            default:
                throw new InvalidOperationException(string.Format(
                    "the library returned the unexpected result {0}", result));
            }
        }
    }
}
