#include "console/sending/command_line_page.h"

#include <unistd.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cerrno>

#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"
#include "console/main_window_host.h"
#include "console/sending/parameter_dialog.h"
#include "console/sending/parameter_files.h"
#include "desktop/console_log.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"
#include "reports/report_splash.h"

namespace tolvo::console {

namespace {

const char* const kSelectParameter = "Please Select Parameter from the list !";

}  // namespace

CommandLinePage::CommandLinePage(MainWindowHost& host, DialogRun runDialog, QObject* parent)
    : QObject(parent),
      host_(host),
      runDialog_(std::move(runDialog)),
      tab_(new QWidget),
      ListView3(Named(new QTreeWidget, "ListView3", "Parameters")),
      cmdTagAdd(NamedButton("cmdTagAdd", "&Add")),
      cmdTagEdit(NamedButton("cmdTagEdit", "&Edit")),
      cmdTagDelete(NamedButton("cmdTagDelete", "&Delete")),
      cmdPrintSwitch(NamedButton("cmdPrintSwitch", "&Print")),
      cmdAddBook(NamedButton("cmdAddBook", " Address &Book")) {
    tab_->setObjectName("tabCommandLine");
    ListView3->setHeaderLabels({"Parameter", "Port", "Parameter Description"});
    ListView3->setRootIsDecorated(false);
    ListView3->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {cmdTagAdd, cmdTagEdit, cmdTagDelete, cmdPrintSwitch, cmdAddBook}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* layout = new QHBoxLayout(tab_);
    layout->addWidget(ListView3, 1);
    layout->addLayout(buttons);

    connect(ListView3, &QTreeWidget::itemSelectionChanged, this, &CommandLinePage::ClickList);
    connect(ListView3, &QTreeWidget::itemDoubleClicked, this, &CommandLinePage::EditParameter);
    connect(cmdTagAdd, &QPushButton::clicked, this, &CommandLinePage::AddParameter);
    connect(cmdTagEdit, &QPushButton::clicked, this, &CommandLinePage::EditParameter);
    connect(cmdTagDelete, &QPushButton::clicked, this, &CommandLinePage::DeleteParameter);
    connect(cmdPrintSwitch, &QPushButton::clicked, this, &CommandLinePage::PrintParameters);
    connect(cmdAddBook, &QPushButton::clicked, this, &CommandLinePage::OpenAddressBook);
    LoadTag();
}

CommandLinePage::~CommandLinePage() {
    // A tab the main window never placed is still ours.
    if (tab_ != nullptr && tab_->parent() == nullptr) delete tab_.data();
}

BookContext CommandLinePage::Context() const {
    BookContext context;
    context.installFolder = host_.InstallFolder();
    context.boxes = &host_.Boxes();
    context.openHelp = [this](const QString& topic) { host_.OpenHelp(topic); };
    context.runDialog = runDialog_;
    return context;
}

void CommandLinePage::ReportError(const char* handler, const std::string& description) {
    host_.ReportError(Q(ConsoleSourceTag(handler)), Q(description));
}

void CommandLinePage::LoadTag() {
    // Reloading is not a click: TAGID keeps the name of the parameter last clicked.
    const QSignalBlocker quiet(ListView3);
    ListView3->clear();
    std::vector<ParameterRow> rows = ParameterRows(host_.InstallFolder());
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* item =
            new QTreeWidgetItem({Q(rows[i].name), Q(rows[i].port), Q(rows[i].description)});
        item->setData(0, Qt::UserRole, "A" + QString::number(i));
        ListView3->addTopLevelItem(item);
    }
}

void CommandLinePage::ClickList() {
    QList<QTreeWidgetItem*> selected = ListView3->selectedItems();
    tagId_ = selected.isEmpty() ? QString() : Trimmed(selected.front()->text(0));
}

bool CommandLinePage::CheckSelection() {
    if (!Trimmed(tagId_).isEmpty()) return true;
    host_.Boxes().Warn(host_.Window(), kSelectParameter);
    ListView3->setFocus();
    return false;
}

void CommandLinePage::AddParameter() {
    FrmTagAdd dialog(Context(), host_.Window());
    PlaceBelowOwner(dialog, host_.Window());
    runDialog_(dialog);
    LoadTag();
}

void CommandLinePage::EditParameter() {
    if (!CheckSelection()) return;
    FrmTagEdit dialog(Context(), tagId_, host_.Window());
    PlaceBelowOwner(dialog, host_.Window());
    runDialog_(dialog);
    LoadTag();
}

void CommandLinePage::DeleteParameter() {
    if (!CheckSelection()) return;
    if (!host_.Boxes().AskYesNo(host_.Window(), "Delete Parameter [" + tagId_ + "] ?")) return;
    std::string path = ParameterPath(host_.InstallFolder(), tagId_.toStdString());
    if (!PathExists(path)) return;
    if (::unlink(path.c_str()) != 0) {
        return ReportError("frmMain:cmdTagDelete_Click",
                           "cannot delete " + path + ": " + SystemErrorText(errno));
    }
    SyncFolderOf(path);
    LoadTag();
}

void CommandLinePage::PrintParameters() {
    reports::FrmInitRptSplash splash(host_.Window());
    splash.ShowNow();
    std::string folder = ParameterFolder(host_.InstallFolder());
    if (!IsDirectory(folder)) return;
    std::optional<AddressBookStore> store = OpenConnection(Context(), host_.Window());
    if (!store) return;
    std::vector<TagRow> rows;
    for (const std::string& name : ListXmlFiles(folder)) {
        Result<XmlDocument> document = ReadXmlFile(folder + "/" + name);
        // Files that cannot be read or hold nothing have no row, as an empty root has none.
        if (!document || !document->root().first_child()) continue;
        pugi::xml_node root = document->root();
        rows.push_back({UpperCase(Trim(root.child_value("TagName"))),
                        Trim(root.child_value("TagDesc")), Trim(root.child_value("TagMsg")),
                        Trim(root.child_value("TagPort")), Trim(root.child_value("TagMNO"))});
    }
    if (Status saved = store->ReplaceTagRows(rows); !saved) {
        return ReportError("frmMain:LoadSwitchDetails", saved.error());
    }
    splash.hide();
    if (Status shown = RunReportPreview(Context(), host_.Window(), "SwitchDetails.rpt"); !shown) {
        ReportError("frmMain:cmdPrintSwitch_Click", shown.error());
    }
}

void CommandLinePage::OpenAddressBook() {
    FrmAddressBook dialog(Context(), host_.Window());
    PlaceBelowOwner(dialog, host_.Window());
    dialog.LoadMobileList();
    runDialog_(dialog);
}

}  // namespace tolvo::console
