// Bots out as zips and archives in as new bots: the round trip keeps the tree, and an archive
// from a stranger that could reach outside its bot, break it on Windows or fill the disk is
// refused with nothing left in the bot root. The hostile archives are made here with libarchive,
// entry by entry, as a hostile tool would write them.
#include <archive.h>
#include <archive_entry.h>

#include <QFile>
#include <QtTest>
#include <clocale>
#include <map>
#include <memory>

#include "archive/archive_text.h"
#include "bots/bot_store.h"
#include "platform/path_text.h"
#include "records/bot_records.h"
#include "temp_tree.h"

using namespace morvane;
using namespace morvane::archive;
using morvane::testing::read_file;
using morvane::testing::TempTree;
namespace fs = std::filesystem;

namespace {

// One entry of a test archive. The tables fill it by position, as in {"bot/pipe", Item::Fifo, {}},
// so the order of the members is part of its use: name, kind, content, declared size.
struct Item {
    std::string name;
    enum Kind { File, Folder, Link, HardLink, Fifo, Device } kind = File;
    std::string content;       // a file's bytes; a link's or hard link's target
    // Read for files alone, and only when it is zero or more. The row that claims 3 GiB sets it to
    // 3LL << 30, which is 3,221,225,472, over a single byte of content, so the refusal has to come
    // from the header's claim.
    la_int64_t declared = -1;  // a size the header claims, where it is not the content's
};

// How write_archive sets up libarchive: `set` is called without a check and must be given, while a
// null filter, options or passphrase skips its step.
struct Format {
    int (*set)(::archive*);
    int (*filter)(::archive*) = nullptr;
    const char* options = nullptr;
    const char* passphrase = nullptr;
};

// The option string names its module before the colon, so each one fits only the format it stands
// beside.
const Format kZip{archive_write_set_format_zip, nullptr, "zip:hdrcharset=UTF-8"};
const Format kTar{archive_write_set_format_pax_restricted};
const Format kTarGz{archive_write_set_format_pax_restricted, archive_write_add_filter_gzip};
const Format k7z{archive_write_set_format_7zip, nullptr, "7zip:compression-level=1"};

// Writes the archive as given, whatever it holds.
void write_archive(const fs::path& path, const std::vector<Item>& items,
                   const Format& format = kZip) {
    const ArchiveText text;  // before the options: libarchive takes the locale's charset then
    ::archive* writer = archive_write_new();
    format.set(writer);
    if (format.filter != nullptr) {
        format.filter(writer);
    }
    if (format.options != nullptr) {
        QCOMPARE(archive_write_set_options(writer, format.options), ARCHIVE_OK);
    }
    if (format.passphrase != nullptr) {
        QCOMPARE(archive_write_set_options(writer, "zip:encryption=zipcrypt"), ARCHIVE_OK);
        QCOMPARE(archive_write_set_passphrase(writer, format.passphrase), ARCHIVE_OK);
    }
    QCOMPARE(archive_write_open_filename(writer, path.string().c_str()), ARCHIVE_OK);
    for (const Item& item : items) {
        ::archive_entry* entry = archive_entry_new();
        // Through the product's own conversion: under the C locale, Windows libarchive's UTF-8
        // names fail on what the ANSI code page lacks ("ı").
        set_entry_name(entry, QString::fromStdString(item.name));
        archive_entry_set_mtime(entry, 1'600'000'000, 0);
        archive_entry_set_perm(entry, 0644);
        switch (item.kind) {
            case Item::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, item.declared >= 0
                                                  ? item.declared
                                                  : static_cast<la_int64_t>(item.content.size()));
                break;
            case Item::Folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                archive_entry_set_perm(entry, 0755);
                break;
            case Item::Link:
                archive_entry_set_filetype(entry, AE_IFLNK);
                set_entry_link_target(entry, QString::fromStdString(item.content));
                break;
            case Item::HardLink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_update_hardlink_utf8(entry, item.content.c_str());
                break;
            case Item::Fifo:
                archive_entry_set_filetype(entry, AE_IFIFO);
                break;
            case Item::Device:
                archive_entry_set_filetype(entry, AE_IFCHR);
                archive_entry_set_rdev(entry, 0x0103);
                break;
        }
        QVERIFY(archive_write_header(writer, entry) >= ARCHIVE_WARN);
        if (item.kind == Item::File && !item.content.empty()) {
            archive_write_data(writer, item.content.data(), item.content.size());
        }
        archive_entry_free(entry);
    }
    // A header that claims more than was written leaves the archive cut short: fine here.
    archive_write_close(writer);
    archive_write_free(writer);
}

// The default content "x" is what shapes_of_archives reads back, so changing it here breaks that
// check.
Item file(std::string name, std::string content = "x") {
    return {std::move(name), Item::File, std::move(content)};
}
Item folder(std::string name) {
    return {std::move(name), Item::Folder, {}};
}
// The target travels in the content member, where write_archive looks for it.
Item link_to(std::string name, std::string target) {
    return {std::move(name), Item::Link, std::move(target)};
}

// The general purpose flags of each name in the zip's central directory.
std::map<std::string, int> zip_name_flags(const fs::path& zip) {
    QFile file(QString::fromStdString(zip.string()));
    std::map<std::string, int> flags;
    if (!file.open(QIODevice::ReadOnly)) {
        // A zip that cannot be opened gives an empty map, so the caller's check that a name occurs
        // once fails instead of passing unnoticed.
        return flags;
    }
    const QByteArray data = file.readAll();
    // Finds each central directory header by its signature. The fixed part is 46 bytes long and
    // the name follows it, so the bound keeps the fixed offsets read below inside the data;
    // stepping on by 4 passes the signature just found.
    for (qsizetype at = data.indexOf("PK\x01\x02"); at >= 0 && at + 46 <= data.size();
         at = data.indexOf("PK\x01\x02", at + 4)) {
        const auto u16 = [&](qsizetype offset) {
            // Zip numbers are little-endian. The casts matter where char is signed: a byte such as
            // 0xC3 would turn negative and spoil the upper bits. The bytes 00 08 give 0x0800, or
            // 2048, which is bit 11 alone.
            return static_cast<unsigned char>(data[at + offset]) |
                   (static_cast<unsigned char>(data[at + offset + 1]) << 8);
        };
        // Offset 28 holds the length of the name and offset 8 the flags. A name that occurs twice
        // keeps the flags of its last header.
        flags[data.mid(at + 46, u16(28)).toStdString()] = u16(8);
    }
    return flags;
}

// A zip as a system's own zipper writes it: stored entries whose names are these very bytes,
// with or without the UTF-8 flag, each holding "x".
struct RawName {
    QByteArray bytes;
    bool utf8_flag;
};

void write_raw_zip(const fs::path& path, const std::vector<RawName>& names) {
    const auto crc32 = [](const QByteArray& data) {
        std::uint32_t crc = 0xffffffff;
        for (const char byte : data) {
            crc ^= static_cast<unsigned char>(byte);
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
            }
        }
        return ~crc;
    };
    const auto put = [](QByteArray& out, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            out.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    const QByteArray content("x");
    QByteArray zip;
    QByteArray directory;
    for (const RawName& name : names) {
        const std::uint64_t offset = static_cast<std::uint64_t>(zip.size());
        const int flags = name.utf8_flag ? 0x0800 : 0;
        const auto header = [&](QByteArray& out, bool central) {
            put(out, central ? 0x02014b50 : 0x04034b50, 4);
            if (central) {
                put(out, 20, 2);  // made by
            }
            put(out, 20, 2);  // needed to extract
            put(out, flags, 2);
            put(out, 0, 2);  // stored
            put(out, 0, 4);  // time and date
            put(out, crc32(content), 4);
            put(out, static_cast<std::uint64_t>(content.size()), 4);
            put(out, static_cast<std::uint64_t>(content.size()), 4);
            put(out, static_cast<std::uint64_t>(name.bytes.size()), 2);
            put(out, 0, 2);  // extra
            if (central) {
                put(out, 0, 2);  // comment
                put(out, 0, 2);  // disk
                put(out, 0, 2);  // internal attributes
                put(out, 0, 4);  // external attributes
                put(out, offset, 4);
            }
            out.append(name.bytes);
        };
        header(zip, false);
        zip.append(content);
        header(directory, true);
    }
    const std::uint64_t at = static_cast<std::uint64_t>(zip.size());
    zip.append(directory);
    put(zip, 0x06054b50, 4);
    put(zip, 0, 4);  // disks
    put(zip, names.size(), 2);
    put(zip, names.size(), 2);
    put(zip, static_cast<std::uint64_t>(directory.size()), 4);
    put(zip, at, 4);
    put(zip, 0, 2);  // comment
    QFile file(platform::to_qstring(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(zip), zip.size());
}
}  // namespace

Q_DECLARE_METATYPE(std::vector<Item>)
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(Refusal)
Q_DECLARE_METATYPE(ImportLimits)
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<RawName>)

class TestArchive : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree;
    // Shared by every store a test makes, and read directly by the tests to see that an import
    // left no record.
    std::shared_ptr<records::Ledger> ledger;

    fs::path root() const { return tree->path("bots"); }
    bots::BotStore store() const {
        return bots::BotStore(
            root(), tree->path("bot_data"), [](const fs::path&) {}, std::nullopt, ledger);
    }
    // Whatever the root holds, hidden entries too.
    std::vector<std::string> root_entries() const { return morvane::testing::entry_names(root()); }
    // Unpacks and places every bot under its offered name.
    std::vector<std::string> import_all(const fs::path& archive) {
        const bots::BotStore bots = store();
        UnpackResult result = bots.sharing.unpack(archive);
        if (result.outcome != UnpackOutcome::Unpacked) {
            qWarning() << "refused" << static_cast<int>(result.failure.refusal)
                       << result.failure.entry << result.failure.detail
                       << QString::fromStdString(result.failure.error.message());
            return {};
        }
        std::vector<std::string> names;
        for (std::size_t bot = 0; bot < result.unpacked->count(); ++bot) {
            const QString name = bots.root.free_name(result.unpacked->offered_name(bot));
            if (bots.sharing.place(*result.unpacked, bot, name).outcome !=
                bots::CreateOutcome::Created) {
                return {};
            }
            names.push_back(name.toStdString());
        }
        return names;
    }

private slots:
    // As a program started without a locale: names beyond ASCII must still come through whole.
    void initTestCase() { std::setlocale(LC_ALL, "C"); }
    // Qt Test calls this before each test function and again for every data row, so each row
    // starts with an empty bot root. The checks that nothing was left depend on that.
    void init() {
        tree = std::make_unique<TempTree>();
        tree->folder("bots");
        tree->write("bot_data/config.otml", "template");
        ledger = std::make_shared<records::Ledger>();
    }
    // Destroying the tree removes the folder, after each row as well.
    void cleanup() { tree.reset(); }

    // A bot exported and imported back under another name is the same tree: content, times,
    // empty folders, names beyond ASCII, links as links.
    void round_trip_keeps_the_tree() {
        tree->write("bots/knight/config.otml", "a = 1\n");
        // Renamed through QString: a narrow path is the ANSI code page's on Windows.
        fs::rename(tree->write("bots/knight/cavebot_configs/a.cfg", std::string("\0\x01\xff", 3)),
                   root() / platform::to_path(QStringLiteral("knight/cavebot_configs/ação.cfg")));
        tree->folder("bots/knight/storage/empty");
#ifndef _WIN32
        if (morvane::testing::links_supported()) {
            tree->link("bots/knight/cavebot_configs/current.cfg", "ação.cfg");
        }
#endif
        for (const char* entry : {"config.otml", "cavebot_configs/ação.cfg", "storage/empty",
                                  "storage", "cavebot_configs"}) {
            morvane::testing::set_modification(
                root() / "knight" / platform::to_path(QString::fromUtf8(entry)), 1'500'000'000);
        }
        morvane::testing::set_modification(root() / "knight", 1'500'000'000);
        const fs::path zip = tree->path("out/knight.zip");
        tree->folder("out");
        const ExportResult exported = store().sharing.export_bots({"knight"}, zip);
        QCOMPARE(static_cast<int>(exported.outcome), static_cast<int>(ExportOutcome::Written));

        // Every name is marked as UTF-8 where it needs to be, so that Explorer and unzip agree.
        const std::map<std::string, int> flags = zip_name_flags(zip);
        QVERIFY(flags.count("knight/cavebot_configs/ação.cfg") == 1);
        QVERIFY(flags.at("knight/cavebot_configs/ação.cfg") & (1 << 11));
        QVERIFY(flags.count("knight/storage/empty/") == 1);

        fs::rename(root() / "knight", tree->path("original"));
        QCOMPARE(import_all(zip), std::vector<std::string>{"knight"});
        std::string difference;
        QVERIFY2(
            morvane::testing::same_tree(tree->path("original"), root() / "knight", &difference),
            difference.c_str());
        // No record: to the next update every file is the user's own.
        QVERIFY(ledger->bots.read(root() / "knight").empty());
        QCOMPARE(root_entries(), std::vector<std::string>{"knight"});
    }

    // Several bots go into one zip, each its own top folder, and come back as several bots:
    // the zip says which folders are bots, so that an empty bot, or one of the user's own files
    // only, comes back too.
    void several_bots_out_and_in() {
        tree->write("bots/a/cavebot_configs/x.cfg", "1");
        tree->write("bots/b/config.otml", "2");
        tree->folder("bots/vazio");
        tree->write("bots/notas/leia.txt", "3");
        const fs::path zip = tree->path("bots.zip");
        QCOMPARE(static_cast<int>(
                     store().sharing.export_bots({"a", "b", "vazio", "notas"}, zip).outcome),
                 static_cast<int>(ExportOutcome::Written));
        QCOMPARE(import_all(zip),
                 (std::vector<std::string>{"a (2)", "b (2)", "vazio (2)", "notas (2)"}));
        QCOMPARE(read_file(root() / "a (2)/cavebot_configs/x.cfg"), std::string("1"));
        QCOMPARE(read_file(root() / "b (2)/config.otml"), std::string("2"));
        QVERIFY(fs::is_empty(root() / "vazio (2)"));
        QCOMPARE(read_file(root() / "notas (2)/leia.txt"), std::string("3"));
        // The list is the tool's, read and never unpacked.
        QCOMPARE(root_entries(), (std::vector<std::string>{"a", "a (2)", "b", "b (2)", "notas",
                                                           "notas (2)", "vazio", "vazio (2)"}));
        // One bot of the user's own files alone comes back too.
        const fs::path one = tree->path("notas.zip");
        QCOMPARE(static_cast<int>(store().sharing.export_bots({"notas"}, one).outcome),
                 static_cast<int>(ExportOutcome::Written));
        QCOMPARE(import_all(one), std::vector<std::string>{"notas (3)"});
    }

    // The bots an archive holds, as players make them: a bot's folder at the top; loose content
    // of one bot (named after the archive); several bots at the top; one folder around a bot
    // (the inner one is the bot); the whole bot folder zipped (each bot). A layout that holds no
    // bot is refused with what its top held, and leaves nothing.
    void shapes_of_archives_data() {
        QTest::addColumn<std::vector<Item>>("items");
        QTest::addColumn<int>("format");
        QTest::addColumn<std::vector<std::string>>("bots");
        QTest::addColumn<std::string>("file");
        QTest::addColumn<QString>("refused_with");
        QTest::newRow("one top folder, zip")
            << std::vector<Item>{file("hunt/cavebot_configs/a.cfg")} << 0
            << std::vector<std::string>{"hunt"} << std::string("hunt/cavebot_configs/a.cfg")
            << QString();
        QTest::newRow("loose entries take the archive's name, tar.gz")
            << std::vector<Item>{file("config.otml"), file("cavebot_configs/a.cfg"),
                                 file("notes/a.txt")}
            << 1 << std::vector<std::string>{"shared"} << std::string("shared/notes/a.txt")
            << QString();
        QTest::newRow("several bots, 7z")
            << std::vector<Item>{file("a/cavebot_configs/x.cfg"), file("b/config.otml")} << 2
            << std::vector<std::string>{"a", "b"} << std::string("b/config.otml") << QString();
        QTest::newRow("a \"./\" prefix, tar")
            << std::vector<Item>{folder("./"), file("./hunt/config.otml")} << 3
            << std::vector<std::string>{"hunt"} << std::string("hunt/config.otml") << QString();
        QTest::newRow("a folder around a bot, zip")
            << std::vector<Item>{file("Meu Bot/Meu Bot/cavebot_configs/a.cfg"),
                                 file("Meu Bot/Meu Bot/config.otml")}
            << 0 << std::vector<std::string>{"Meu Bot"}
            << std::string("Meu Bot/cavebot_configs/a.cfg") << QString();
        QTest::newRow("the whole bot folder, zip")
            << std::vector<Item>{file("bot/Knight/config.otml"),
                                 file("bot/Druid/cavebot_configs/a.cfg"),
                                 file("bot/Paladin/config.otml")}
            << 0 << std::vector<std::string>{"Knight", "Druid", "Paladin"}
            << std::string("Druid/cavebot_configs/a.cfg") << QString();
        QTest::newRow("folders that are no bots")
            << std::vector<Item>{file("docs/readme.txt"), file("pics/a.png")} << 0
            << std::vector<std::string>{} << std::string() << QStringLiteral("docs/, pics/");
        QTest::newRow("a folder around a folder that is no bot")
            << std::vector<Item>{file("fotos/2026/a.png"), file("fotos/leia.txt")} << 0
            << std::vector<std::string>{} << std::string() << QStringLiteral("fotos/");
        QTest::newRow("loose files that are no bot")
            << std::vector<Item>{file("leia.txt"), file("a.png")} << 0 << std::vector<std::string>{}
            << std::string() << QStringLiteral("leia.txt, a.png");
    }
    void shapes_of_archives() {
        QFETCH(std::vector<Item>, items);
        QFETCH(int, format);
        QFETCH(std::vector<std::string>, bots);
        QFETCH(std::string, file);
        QFETCH(QString, refused_with);
        const Format formats[] = {kZip, kTarGz, k7z, kTar};
        const char* endings[] = {".zip", ".tar.gz", ".7z", ".tar"};
        const fs::path archive = tree->path(std::string("shared") + endings[format]);
        write_archive(archive, items, formats[format]);
        if (!refused_with.isEmpty()) {
            const UnpackResult result = store().sharing.unpack(archive);
            QCOMPARE(static_cast<int>(result.outcome), static_cast<int>(UnpackOutcome::Refused));
            QCOMPARE(static_cast<int>(result.failure.refusal), static_cast<int>(Refusal::NoBot));
            QCOMPARE(result.failure.detail, refused_with);
            QCOMPARE(root_entries(), std::vector<std::string>{});
            return;
        }
        QCOMPARE(import_all(archive), bots);
        QCOMPARE(read_file(root() / file), std::string("x"));
        std::sort(bots.begin(), bots.end());
        QCOMPARE(root_entries(), bots);  // the folder around them goes
    }

    // Names as their maker wrote them, on both systems and whatever the locale: without the zip's
    // UTF-8 flag, UTF-8 where the bytes are valid UTF-8, else the DOS code page of a Portuguese
    // Windows; 7z carries Unicode names of its own.
    void names_as_their_maker_wrote_them_data() {
        QTest::addColumn<std::vector<RawName>>("names");
        QTest::addColumn<QString>("bot");
        QTest::addColumn<QString>("file");
        const QByteArray utf8 = QStringLiteral("Caverna Ação/cavebot_configs/ação.cfg").toUtf8();
        QTest::newRow("CP850, no flag (Windows' own zipper, 7-Zip)")
            << std::vector<RawName>{{"Caverna A\x87\xc6o/cavebot_configs/a\x87\xc6o.cfg", false}}
            << QStringLiteral("Caverna Ação") << QStringLiteral("cavebot_configs/ação.cfg");
        QTest::newRow("UTF-8, no flag (macOS)")
            << std::vector<RawName>{{utf8, false}} << QStringLiteral("Caverna Ação")
            << QStringLiteral("cavebot_configs/ação.cfg");
        QTest::newRow("UTF-8 with its flag")
            << std::vector<RawName>{{utf8, true}} << QStringLiteral("Caverna Ação")
            << QStringLiteral("cavebot_configs/ação.cfg");
        QTest::newRow("a CP437 name, where CP850 reads it the same")
            << std::vector<RawName>{{"Caf\x82/config.otml", false}} << QStringLiteral("Café")
            << QStringLiteral("config.otml");
        QTest::newRow("flagged UTF-8 beside unflagged CP850")
            << std::vector<RawName>{{QStringLiteral("Poção/a.cfg").toUtf8(), true},
                                    {"Po\x87\xc6o/cavebot_configs/b\x87.cfg", false}}
            << QStringLiteral("Poção") << QStringLiteral("cavebot_configs/bç.cfg");
    }
    void names_as_their_maker_wrote_them() {
        QFETCH(std::vector<RawName>, names);
        QFETCH(QString, bot);
        QFETCH(QString, file);
        const fs::path zip = tree->path("feito.zip");
        write_raw_zip(zip, names);
        QCOMPARE(import_all(zip), std::vector<std::string>{bot.toStdString()});
        QCOMPARE(read_file(root() / platform::to_path(bot) / platform::to_path(file)),
                 std::string("x"));
    }
    void a_7z_keeps_its_accented_names() {
        const fs::path archive = tree->path("acentos.7z");
        write_archive(archive, {file("Ação/cavebot_configs/ação.cfg")}, k7z);
        QCOMPARE(import_all(archive), std::vector<std::string>{"Ação"});
        QCOMPARE(
            read_file(root() / platform::to_path(QStringLiteral("Ação/cavebot_configs/ação.cfg"))),
            std::string("x"));
    }

    // Every hostile archive is refused with the entry named, before anything of it is a bot.
    void hostile_archives_are_refused_data() {
        QTest::addColumn<std::vector<Item>>("items");
        QTest::addColumn<int>("format");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<ImportLimits>("limits");
        const ImportLimits normal;
        const auto row = [](const char* name) { return &QTest::newRow(name); };
        *row("absolute path") << std::vector<Item>{file("bot/a"), file("/tmp/evil")} << 3
                              << Refusal::AbsolutePath << QStringLiteral("/tmp/evil") << normal;
        *row("parent step") << std::vector<Item>{file("bot/../../evil")} << 0 << Refusal::ParentStep
                            << QStringLiteral("bot/../../evil") << normal;
        *row("parent step with backslashes")
            << std::vector<Item>{file("..\\..\\evil.cfg")} << 0 << Refusal::ParentStep
            << QStringLiteral("../../evil.cfg") << normal;  // as libarchive reads a zip's names
        *row("drive letter") << std::vector<Item>{file("C:/Windows/evil")} << 0
                             << Refusal::DriveLetter << QStringLiteral("C:/Windows/evil") << normal;
        *row("link climbing out") << std::vector<Item>{link_to("bot/l", "../../etc")} << 3
                                  << Refusal::LinkOutside << QStringLiteral("bot/l") << normal;
        *row("link to an absolute path")
            << std::vector<Item>{link_to("bot/l", "/etc/passwd")} << 3 << Refusal::LinkOutside
            << QStringLiteral("bot/l") << normal;
        *row("link climbing past a name")
            << std::vector<Item>{link_to("bot/l", "a/../../x")} << 3 << Refusal::LinkOutside
            << QStringLiteral("bot/l") << normal;
        *row("link out of its top folder")
            << std::vector<Item>{file("bot/config.otml"), link_to("bot/l", "../other")} << 3
            << Refusal::LinkOutside << QStringLiteral("bot/l") << normal;
        *row("hard link") << std::vector<Item>{file("bot/a"), {"bot/b", Item::HardLink, "bot/a"}}
                          << 3 << Refusal::HardLink << QStringLiteral("bot/b") << normal;
        *row("FIFO") << std::vector<Item>{{"bot/pipe", Item::Fifo, {}}} << 3 << Refusal::Special
                     << QStringLiteral("bot/pipe") << normal;
        *row("device") << std::vector<Item>{{"bot/tty", Item::Device, {}}} << 3 << Refusal::Special
                       << QStringLiteral("bot/tty") << normal;
        *row("reserved name") << std::vector<Item>{file("bot/CON.cfg")} << 0
                              << Refusal::ForbiddenName << QStringLiteral("bot/CON.cfg") << normal;
        *row("trailing dot") << std::vector<Item>{file("bot/a.")} << 0 << Refusal::ForbiddenName
                             << QStringLiteral("bot/a.") << normal;
        *row("trailing space") << std::vector<Item>{file("bot /a")} << 0 << Refusal::ForbiddenName
                               << QStringLiteral("bot /a") << normal;
        *row("character Windows forbids")
            << std::vector<Item>{file("bot/a<b>.cfg")} << 0 << Refusal::ForbiddenName
            << QStringLiteral("bot/a<b>.cfg") << normal;
        *row("reserved name before spaces")
            << std::vector<Item>{file("bot/CON .cfg")} << 0 << Refusal::ForbiddenName
            << QStringLiteral("bot/CON .cfg") << normal;
        *row("a name the tool keeps, at the top")
            << std::vector<Item>{file(".morvane-import-1-0/a.cfg")} << 0 << Refusal::ReservedName
            << QStringLiteral(".morvane-import-1-0/a.cfg") << normal;
        *row("a name the tool keeps, inside")
            << std::vector<Item>{file("bot/cavebot_configs/.Morvane-copy-1.part")} << 3
            << Refusal::ReservedName << QStringLiteral("bot/cavebot_configs/.Morvane-copy-1.part")
            << normal;
        *row("case twins") << std::vector<Item>{file("bot/Hunt.cfg"), file("bot/hunt.cfg")} << 0
                           << Refusal::CaseTwin << QStringLiteral("bot/hunt.cfg") << normal;
        *row("twins under Windows' upper case, not under case folding")
            << std::vector<Item>{file("bot/I.cfg"), file("bot/ı.cfg")} << 0 << Refusal::CaseTwin
            << QStringLiteral("bot/ı.cfg") << normal;
        *row("case twins of a folder")
            << std::vector<Item>{file("bot/Caves/a"), file("bot/caves/b")} << 0 << Refusal::CaseTwin
            << QStringLiteral("bot/caves/b") << normal;
        *row("the same name twice") << std::vector<Item>{file("bot/a"), file("bot/a")} << 0
                                    << Refusal::Duplicate << QStringLiteral("bot/a") << normal;
        ImportLimits few;
        few.entries = 3;
        *row("too many entries") << std::vector<Item>{file("b/1"), file("b/2"), file("b/3"),
                                                      file("b/4")}
                                 << 0 << Refusal::TooManyEntries << QStringLiteral("b/4") << few;
        ImportLimits small;
        small.bytes = 1000;
        *row("more unpacked than the limit")
            << std::vector<Item>{file("b/1", std::string(600, 'a')),
                                 file("b/2", std::string(600, 'b'))}
            << 0 << Refusal::TooLarge << QStringLiteral("b/2") << small;
        *row("a header claiming 3 GiB")
            << std::vector<Item>{{"b/huge", Item::File, "x", 3LL << 30}} << 3 << Refusal::TooLarge
            << QStringLiteral("b/huge") << normal;
        ImportLimits tight;
        tight.ratio = 10;
        *row("an entry 10 times its packed size")
            << std::vector<Item>{file("b/zeros", std::string(1 << 20, '\0'))} << 0 << Refusal::Bomb
            << QStringLiteral("b/zeros") << tight;
        *row("a bomb at the real limit, 7z")
            << std::vector<Item>{file("b/zeros", std::string(200 << 20, '\0'))} << 2
            << Refusal::Bomb << QStringLiteral("b/zeros") << normal;
        *row("nothing in it") << std::vector<Item>{} << 0 << Refusal::Empty << QString() << normal;
    }
    void hostile_archives_are_refused() {
        QFETCH(std::vector<Item>, items);
        QFETCH(int, format);
        QFETCH(Refusal, refusal);
        QFETCH(QString, entry);
        QFETCH(ImportLimits, limits);
        const Format formats[] = {kZip, kTarGz, k7z, kTar};
        const fs::path archive = tree->path("hostile");
        write_archive(archive, items, formats[format]);
        const UnpackResult result = store().sharing.unpack(archive, limits);
        QCOMPARE(static_cast<int>(result.outcome), static_cast<int>(UnpackOutcome::Refused));
        QCOMPARE(static_cast<int>(result.failure.refusal), static_cast<int>(refusal));
        QCOMPARE(result.failure.entry, entry);
        QVERIFY(!result.unpacked);
        QCOMPARE(root_entries(), std::vector<std::string>{});
        QVERIFY(!fs::exists(tree->path("evil")) && !fs::exists(tree->path("tmp/evil")));
    }

    // A zip streamed as it was made, its sizes after the data and no directory at its end (as
    // a zip cut short is read): nothing in a header says how much the entry unpacks to, and the
    // bytes are counted as they come.
    void sizes_no_header_gives_are_counted_as_they_come() {
        const fs::path archive = tree->path("streamed.zip");
        ::archive* writer = archive_write_new();
        archive_write_set_format_zip(writer);
        QCOMPARE(archive_write_open_filename(writer, archive.string().c_str()), ARCHIVE_OK);
        ::archive_entry* entry = archive_entry_new();
        archive_entry_update_pathname_utf8(entry, "b/streamed.cfg");
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_unset_size(entry);
        QVERIFY(archive_write_header(writer, entry) >= ARCHIVE_WARN);
        const std::string content(1500, 'z');
        archive_write_data(writer, content.data(), content.size());
        archive_entry_free(entry);
        archive_write_close(writer);
        archive_write_free(writer);
        QFile zip(QString::fromStdString(archive.string()));
        QVERIFY(zip.open(QIODevice::ReadWrite));
        const qsizetype directory = zip.readAll().indexOf("PK\x01\x02");
        QVERIFY(directory > 0);
        QVERIFY(zip.resize(directory));
        zip.close();
        ImportLimits small;
        small.bytes = 1000;
        const UnpackResult result = store().sharing.unpack(archive, small);
        QCOMPARE(static_cast<int>(result.outcome), static_cast<int>(UnpackOutcome::Refused));
        QCOMPARE(static_cast<int>(result.failure.refusal), static_cast<int>(Refusal::TooLarge));
        QCOMPARE(result.failure.entry, QStringLiteral("b/streamed.cfg"));
        QCOMPARE(root_entries(), std::vector<std::string>{});
    }

    // A broken archive says what libarchive found, and leaves nothing.
    void broken_archives_are_refused_data() {
        QTest::addColumn<int>("cut");  // bytes kept of a good zip; -1: no archive at all
        QTest::newRow("cut short") << 200;
        QTest::newRow("not an archive") << -1;
        QTest::newRow("encrypted") << -2;
    }
    void broken_archives_are_refused() {
        QFETCH(int, cut);
        const fs::path archive = tree->path("broken.zip");
        std::vector<Item> items{file("bot/a.cfg", std::string(5000, 'q')),
                                file("bot/b.cfg", std::string(5000, 'r'))};
        Format format = kZip;
        if (cut == -2) {
            format.passphrase = "segredo";
        }
        write_archive(archive, items, format);
        if (cut >= 0) {
            fs::resize_file(archive, static_cast<std::uintmax_t>(cut));
        } else if (cut == -1) {
            tree->write("broken.zip", "this is plain text, not a zip");
        }
        const UnpackResult result = store().sharing.unpack(archive);
        QCOMPARE(static_cast<int>(result.outcome), static_cast<int>(UnpackOutcome::Refused));
        QCOMPARE(static_cast<int>(result.failure.refusal),
                 static_cast<int>(cut == -2 ? Refusal::Encrypted : Refusal::Corrupt));
        QCOMPARE(root_entries(), std::vector<std::string>{});
    }

    // A file whose content is damaged (its CRC no longer matches) keeps out the bot it is in,
    // named with the entry; the archive's other bots still come. Where that bot is the only one,
    // the archive is refused as before.
    void a_damaged_bot_is_named_and_the_others_come() {
        const Format stored{archive_write_set_format_zip, nullptr, "zip:compression=store"};
        const fs::path zip = tree->path("bots.zip");
        write_archive(zip,
                      {file("a/cavebot_configs/x.cfg", "aaaa"),
                       file("b/cavebot_configs/y.cfg", std::string(4000, 'b')),
                       file("c/config.otml", "cccc")},
                      stored);
        QFile bytes(QString::fromStdString(zip.string()));
        QVERIFY(bytes.open(QIODevice::ReadWrite));
        const qsizetype content = bytes.readAll().indexOf(QByteArray(4000, 'b'));
        QVERIFY(content > 0);
        QVERIFY(bytes.seek(content + 2000));
        QVERIFY(bytes.write("B", 1) == 1);
        bytes.close();
        const bots::BotStore bots = store();
        UnpackResult result = bots.sharing.unpack(zip);
        QVERIFY(result.unpacked);
        QCOMPARE(result.unpacked->count(), std::size_t{2});
        QCOMPARE(result.unpacked->damaged().size(), std::size_t{1});
        QCOMPARE(result.unpacked->damaged()[0].name, QStringLiteral("b"));
        QCOMPARE(result.unpacked->damaged()[0].failure.entry,
                 QStringLiteral("b/cavebot_configs/y.cfg"));
        QCOMPARE(static_cast<int>(result.unpacked->damaged()[0].failure.refusal),
                 static_cast<int>(Refusal::Corrupt));
        result.unpacked.reset();
        QCOMPARE(import_all(zip), (std::vector<std::string>{"a", "c"}));
        QCOMPARE(root_entries(), (std::vector<std::string>{"a", "c"}));

        write_archive(zip, {file("b/cavebot_configs/y.cfg", std::string(4000, 'b'))}, stored);
        QVERIFY(bytes.open(QIODevice::ReadWrite));
        QVERIFY(bytes.seek(bytes.readAll().indexOf(QByteArray(4000, 'b')) + 2000));
        QVERIFY(bytes.write("B", 1) == 1);
        bytes.close();
        const UnpackResult alone = bots.sharing.unpack(zip);
        QCOMPARE(static_cast<int>(alone.outcome), static_cast<int>(UnpackOutcome::Refused));
        QCOMPARE(alone.failure.entry, QStringLiteral("b/cavebot_configs/y.cfg"));
        QCOMPARE(root_entries(), (std::vector<std::string>{"a", "c"}));
    }

    // A stop after any part of the archive leaves nothing; so does one of an export, which
    // leaves the zip that was there as it was.
    void cancel_leaves_nothing() {
        std::vector<Item> items;
        for (int i = 0; i < 40; ++i) {
            items.push_back(file("bot/cavebot_configs/f" + std::to_string(i),
                                 std::string(70'000, char('a' + i % 26))));
        }
        const fs::path archive = tree->path("big.tar");
        write_archive(archive, items, kTar);
        for (std::size_t stop_at : {std::size_t{1}, std::size_t{1} << 20}) {
            Progress progress;
            progress.set_seam([&](std::size_t done) {
                if (done >= stop_at) {
                    progress.stop();
                }
            });
            const UnpackResult result = store().sharing.unpack(archive, {}, &progress);
            QCOMPARE(static_cast<int>(result.outcome), static_cast<int>(UnpackOutcome::Cancelled));
            QCOMPARE(root_entries(), std::vector<std::string>{});
        }
        QCOMPARE(import_all(archive), std::vector<std::string>{"bot"});
        const fs::path zip = tree->path("bot.zip");
        tree->write("bot.zip", "the zip of yesterday");
        for (std::size_t stop_at : {std::size_t{1}, std::size_t{39}}) {
            Progress progress;
            progress.set_seam([&](std::size_t done) {
                if (done >= stop_at) {
                    progress.stop();
                }
            });
            const ExportResult exported = store().sharing.export_bots({"bot"}, zip, &progress);
            QCOMPARE(static_cast<int>(exported.outcome),
                     static_cast<int>(ExportOutcome::Cancelled));
            QCOMPARE(read_file(zip), std::string("the zip of yesterday"));
            QCOMPARE(morvane::testing::entry_names(tree->root()),
                     (std::vector<std::string>{"big.tar", "bot.zip", "bot_data", "bots"}));
        }
    }

    // An export that cannot be written says so and leaves nothing: a file where its folder must
    // be, and a zip inside the very bot it would hold.
    void export_failures_leave_nothing() {
        tree->write("bots/knight/config.otml", "x");
        tree->write("plain", "not a folder");
        const ExportResult blocked =
            store().sharing.export_bots({"knight"}, tree->path("plain/knight.zip"));
        QCOMPARE(static_cast<int>(blocked.outcome), static_cast<int>(ExportOutcome::Failed));
        QVERIFY(!blocked.detail.isEmpty() || blocked.error);
        const ExportResult inside =
            store().sharing.export_bots({"knight"}, root() / "knight/storage/knight.zip");
        QCOMPARE(static_cast<int>(inside.outcome), static_cast<int>(ExportOutcome::Failed));
        QCOMPARE(inside.entry, QStringLiteral("knight"));
        QCOMPARE(morvane::testing::entry_names(root() / "knight"),
                 std::vector<std::string>{"config.otml"});
        QCOMPARE(read_file(tree->path("plain")), std::string("not a folder"));
    }

    // A zip that does not fit its disk says so: the disk's reason and the zip's path, never the
    // bot's file that was being read at the moment; and nothing is left on that disk.
    void an_export_onto_a_full_disk_names_the_zip() {
        MORVANE_SKIP_ON_WINDOWS("a small disk of its own is made by mounting one");
        std::string noise(1 << 20, '\0');
        std::uint32_t state = 12345;
        for (char& byte : noise) {
            state = state * 1103515245 + 12345;
            byte = static_cast<char>(state >> 24);
        }
        tree->write("bots/knight/rand.bin", noise);
#ifndef _WIN32
        const morvane::testing::SmallDisk disk(tree->path("small"), "256k");
        if (!disk.mounted()) {
            QSKIP("needs root to mount a small file system");
        }
        const fs::path zip = tree->path("small/knight.zip");
        const ExportResult result = store().sharing.export_bots({"knight"}, zip);
        QCOMPARE(static_cast<int>(result.outcome), static_cast<int>(ExportOutcome::Failed));
        QCOMPARE(result.entry, platform::to_qstring(zip));
        QCOMPARE(result.error, std::make_error_code(std::errc::no_space_on_device));
        QCOMPARE(morvane::testing::entry_names(tree->path("small")), std::vector<std::string>{});
#endif
    }

    // The name question's rules are the creation's; an unpacked bot never takes a name in use.
    void placing_follows_the_name_rule() {
        write_archive(tree->path("hunt.zip"), {file("hunt/cavebot_configs/a.cfg")});
        tree->folder("bots/hunt");
        const bots::BotStore bots = store();
        UnpackResult result = bots.sharing.unpack(tree->path("hunt.zip"));
        QVERIFY(result.unpacked);
        QCOMPARE(bots.root.free_name(result.unpacked->offered_name(0)), QStringLiteral("hunt (2)"));
        QCOMPARE(static_cast<int>(
                     bots.sharing.place(*result.unpacked, 0, QStringLiteral("a?b")).outcome),
                 static_cast<int>(bots::CreateOutcome::InvalidName));
        QCOMPARE(static_cast<int>(
                     bots.sharing.place(*result.unpacked, 0, QStringLiteral("hunt")).outcome),
                 static_cast<int>(bots::CreateOutcome::NameTaken));
        QCOMPARE(static_cast<int>(
                     bots.sharing.place(*result.unpacked, 0, QStringLiteral("mine")).outcome),
                 static_cast<int>(bots::CreateOutcome::Created));
        QCOMPARE(read_file(root() / "mine/cavebot_configs/a.cfg"), std::string("x"));
        QVERIFY(fs::is_empty(root() / "hunt"));
        result.unpacked.reset();
        QCOMPARE(root_entries(), (std::vector<std::string>{"hunt", "mine"}));
    }

    // A plain folder comes in as a copy, without a record.
    void a_folder_comes_in_as_a_copy() {
        tree->write("elsewhere/friend/cavebot_configs/a.cfg", "cave");
        const bots::CreateResult result =
            store().sharing.import_folder(tree->path("elsewhere/friend"), QStringLiteral("friend"));
        QCOMPARE(static_cast<int>(result.outcome), static_cast<int>(bots::CreateOutcome::Created));
        QCOMPARE(read_file(root() / "friend/cavebot_configs/a.cfg"), std::string("cave"));
        QVERIFY(ledger->bots.read(root() / "friend").empty());
        QCOMPARE(read_file(tree->path("elsewhere/friend/cavebot_configs/a.cfg")),
                 std::string("cave"));
        // A folder that holds the root would be copied into itself: it never comes in.
        for (const fs::path& holder : {root(), tree->root()}) {
            QVERIFY(store().sharing.holds_the_root(holder));
            QCOMPARE(static_cast<int>(
                         store().sharing.import_folder(holder, QStringLiteral("all")).outcome),
                     static_cast<int>(bots::CreateOutcome::Failed));
        }
        QVERIFY(!store().sharing.holds_the_root(tree->path("elsewhere")));
        QVERIFY(!fs::exists(root() / "all"));
    }

    // A folder comes in by the rules an archive does: the same table of names, twins under
    // Windows' upper case, what is no file, and links.
    void a_folder_is_judged_as_an_archive_is_data() {
        QTest::addColumn<std::vector<Item>>("items");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QString>("entry");
        QTest::newRow("reserved device name") << std::vector<Item>{file("scripts/CON.cfg")}
                                              << Refusal::ForbiddenName << "scripts/CON.cfg";
        QTest::newRow("reserved name before spaces")
            << std::vector<Item>{file("CON .cfg")} << Refusal::ForbiddenName << "CON .cfg";
        QTest::newRow("a name the tool keeps")
            << std::vector<Item>{file("cavebot_configs/.morvane-copy-1.part")}
            << Refusal::ReservedName << "cavebot_configs/.morvane-copy-1.part";
        QTest::newRow("case twins")
            << std::vector<Item>{file("a.cfg"), file("A.cfg")} << Refusal::CaseTwin << "";
        QTest::newRow("twins under Windows' upper case")
            << std::vector<Item>{file("I.cfg"), file("ı.cfg")} << Refusal::CaseTwin << "";
        QTest::newRow("FIFO") << std::vector<Item>{{"storage/pipe", Item::Fifo, {}}}
                              << Refusal::Special << "storage/pipe";
        QTest::newRow("link climbing out")
            << std::vector<Item>{file("a.cfg"), link_to("storage/l", "../../etc")}
            << Refusal::LinkOutside << "storage/l";
        QTest::newRow("a fine folder")
            << std::vector<Item>{file("scripts/ação.lua"), link_to("scripts/l", "../a.cfg"),
                                 file("a.cfg")}
            << Refusal::None << "";
    }
    void a_folder_is_judged_as_an_archive_is() {
        QFETCH(std::vector<Item>, items);
        QFETCH(Refusal, refusal);
        QFETCH(QString, entry);
        const fs::path from = tree->folder("elsewhere/friend");
        for (const Item& item : items) {
            const QString relative =
                QStringLiteral("elsewhere/friend/") + QString::fromStdString(item.name);
            if (item.kind == Item::File) {
                const fs::path made = tree->write(platform::to_path(relative), item.content);
                // Windows makes no file of a device's name: the console takes what is written.
                const auto listed = [&made] {
                    for (const auto& there : fs::directory_iterator(made.parent_path())) {
                        if (there.path().filename() == made.filename()) {
                            return true;
                        }
                    }
                    return false;
                };
                if (!listed()) {
                    QSKIP("this system makes no file of such a name");
                }
            } else if (item.kind == Item::Link) {
                MORVANE_SKIP_WITHOUT_LINKS();
                tree->link(platform::to_path(relative), item.content);
            } else {
                MORVANE_SKIP_ON_WINDOWS("Windows has no FIFOs");
                tree->fifo(platform::to_path(relative));
            }
        }
        // Twins the file system itself takes for one cannot be made here.
        if (morvane::testing::entry_names(from).size() < 2 && refusal == Refusal::CaseTwin) {
            QSKIP("this file system takes these names for one");
        }
        const ImportFailure failure = store().sharing.check_import_folder(from);
        QCOMPARE(static_cast<int>(failure.refusal), static_cast<int>(refusal));
        if (!entry.isEmpty() || refusal == Refusal::None) {
            QCOMPARE(failure.entry, entry);
        } else {
            QVERIFY(failure.entry == "a.cfg" || failure.entry == "A.cfg" ||
                    failure.entry == "I.cfg" || failure.entry == "ı.cfg");
        }
        QVERIFY(!failure.error);
        QCOMPARE(root_entries(), std::vector<std::string>{});
    }

    // The tool's own hidden folders are known by what it wrote down before it made them, never by
    // their name: a folder the user gave such a name is a bot and stays, while what a run cut
    // short left is no bot and goes to the trash at the next start.
    void leftovers_are_known_by_what_was_written_down() {
#ifndef _WIN32
        const QByteArray data_home_before = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(tree->folder("data-home").string()));
#endif
        ledger = std::make_shared<records::Ledger>(tree->path("data"));
        tree->write("bots/.morvane-import-4242-0/a.cfg", "the user's");
        tree->folder("bots/knight");
        platform::NativeName left;
        {
            const records::WorkFolders run_cut_short(tree->path("data/work"));
            left = *run_cut_short.reserve(root());
            tree->write(root() / left / "half/a.cfg", "half");
            run_cut_short.made(root(), left, *platform::folder_identity(root() / left));
        }
        // Windows' Recycle Bin is the machine's own, which a test leaves as it found it: there no
        // trash takes the leftover, and it stays.
#ifdef _WIN32
        const std::optional<platform::Trash> trash;
#else
        const std::optional<platform::Trash> trash = platform::Trash::for_user();
#endif
        const bots::BotStore bots(
            root(), tree->path("bot_data"), [](const fs::path&) {}, trash, ledger);
        std::vector<QString> labels;
        for (const bots::BotEntry& entry : bots.root.list().bots) {
            labels.push_back(entry.label());
        }
        QCOMPARE(labels, (std::vector<QString>{"0 - .morvane-import-4242-0", "1 - knight"}));
        bots.lifecycle.tidy_leftovers();
#ifdef _WIN32
        QCOMPARE(bots.root.work_folders(), std::set<platform::NativeName>{left});
        QCOMPARE(read_file(root() / left / "half/a.cfg"), std::string("half"));
#else
        QCOMPARE(root_entries(), (std::vector<std::string>{".morvane-import-4242-0", "knight"}));
        QVERIFY(bots.root.work_folders().empty());
        // In the trash, not deleted for good.
        QCOMPARE(read_file(tree->path("data-home/Trash/files") / left / "half/a.cfg"),
                 std::string("half"));
        qputenv("XDG_DATA_HOME", data_home_before);
#endif
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc file comes after the
// class because the class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
