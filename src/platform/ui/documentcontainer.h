// DocumentContainer: a widget holding one stored document (a file embedded
// in, or linked from, a blob column) and showing it: pictures in one of four
// size modes, text as text, anything else by its icon and file name.
//
// Stored form (EncodeDocument / DecodeDocument): a small self-describing
// header of "key=value" lines (values percent-encoded) after a magic line,
// ended by an empty line, then the file's bytes:
//   KIVDOC1
//   kind=embedded | linked
//   name=<file name, no folder>
//   type=<MIME type>
//   size=<byte count>
//   sha256=<hex digest of the bytes>
//   link=<full path of the source, linked only>
//   icon=0 | 1          (shown as an icon)
//   <empty line>
//   <bytes>
// Bytes without this header, or whose size or digest do not match, decode as
// an unknown object: shown as such, never opened, only saved to a file.
//
// Safety: a document is opened (Open) only from a copy in a private folder of
// the user's (mode 0700) under a cleaned base name, through `opener`; files
// that are programs, scripts or desktop entries (by name, by content and by
// type) are refused, and so are documents larger than MaxBytes().
//
// Ownership: a Qt widget (parent-owned); it removes its private copies when
// destroyed. User-interface thread only. Failures return false with a
// readable text in *error; nothing throws.
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QTemporaryDir;

namespace ui {

struct StoredDocument {
  enum class Kind { kEmbedded, kLinked, kUnknown };
  Kind kind = Kind::kUnknown;
  QString file_name;  // base name, no folder
  QString mime_type;
  QString link;  // the source's full path (kLinked)
  bool as_icon = false;
  QByteArray bytes;

  QByteArray Checksum() const;  // SHA-256 hex digest of the bytes
};

QByteArray EncodeDocument(const StoredDocument& document);
// Never fails: what is not ours (or is damaged) is a kUnknown holding `stored`.
StoredDocument DecodeDocument(const QByteArray& stored);

// The file name reduced to a safe base name: no folders, no control or
// reserved characters, no leading dots, at most 100 characters, "document"
// when nothing is left.
QString CleanBaseName(const QString& file_name);
// Whether a file of this name and content may be handed to the desktop; when
// not, *why says why.
bool MayOpen(const QString& file_name, const QByteArray& bytes, QString* why);

// The user's private folder for opened documents (made, mode 0700, when
// missing); empty when that path is not a folder of this user's alone (a
// link, another user's folder).
QString PrivateDocumentFolder();

class DocumentContainer : public QFrame {
  Q_OBJECT

 public:
  enum class SizeMode { kClip, kScale, kStretch, kCenter };

  explicit DocumentContainer(QWidget* parent = nullptr);
  ~DocumentContainer() override;

  // Hands a file's location to the desktop's application (QDesktopServices
  // by default); returns whether it was accepted.
  std::function<bool(const QUrl&)> opener;

  qint64 MaxBytes() const { return max_bytes_; }
  void SetMaxBytes(qint64 max_bytes) { max_bytes_ = max_bytes; }

  bool HasObject() const { return document_.has_value(); }
  // REQUIRES: HasObject().
  const StoredDocument& Document() const { return *document_; }
  // The stored form of the object (empty when there is none).
  QByteArray Encoded() const;
  // Changed since it was loaded or last marked stored.
  bool Modified() const { return modified_; }
  void SetStored() { modified_ = false; }

  // Loads a stored form (empty: no object). Not a change.
  void LoadFromBytes(const QByteArray& stored);
  // Destroys the object (a change when there was one).
  void DestroyObject();
  // Embeds `path`, or links to it (keeping a copy of its bytes).
  bool InsertFromFile(const QString& path, bool link, bool as_icon, QString* error);
  // Re-reads a linked document's source; false when it cannot be read.
  bool UpdateFromSource(QString* error);
  void SetAsIcon(bool as_icon);
  // Opens the document with the desktop's application: an embedded one from
  // a private copy (whose edits PickUpEdits takes in), a linked one from its
  // source.
  bool Open(QString* error);
  // Takes in the private copy's bytes when they changed; returns whether they did.
  bool PickUpEdits();
  bool SaveToFile(const QString& path, QString* error) const;

  SizeMode Mode() const { return mode_; }
  void SetMode(SizeMode mode);
  // What is shown: "picture", "text", "icon" or "" (nothing).
  QString Shown() const;
  // The part of the widget a picture is drawn in, for the current mode.
  QRect PictureRect() const;

 signals:
  void Changed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool ReadFile(const QString& path, QByteArray* bytes, QString* error) const;
  void Show();
  void Set(StoredDocument document, bool change);

  std::optional<StoredDocument> document_;
  bool modified_ = false;
  qint64 max_bytes_ = 10 * 1024 * 1024;
  SizeMode mode_ = SizeMode::kClip;
  QImage image_;                    // the picture shown (null: none)
  QPlainTextEdit* text_ = nullptr;  // shown for text documents
  std::unique_ptr<QTemporaryDir> copies_;
  QString open_copy_;  // the private copy last opened
};

}  // namespace ui
