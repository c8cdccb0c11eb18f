    // Sets the form's title, button and label texts through Qt's translation lookup in the
    // ExportUI context, so calling it again reapplies them in the current language.
    void retranslateUi(QWidget *ExportUI)
    {
        ExportUI->setWindowTitle(QCoreApplication::translate("ExportUI", "Form", nullptr));
        button->setText(QCoreApplication::translate("ExportUI", "Export", nullptr));
        label->setText(QApplication::translate("ExportUI", "Width, height", nullptr));
    } // retranslateUi
