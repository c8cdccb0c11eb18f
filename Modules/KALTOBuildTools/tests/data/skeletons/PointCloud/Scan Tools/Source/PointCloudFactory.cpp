#include "Scan Tools/Headers/PointCloudFactory.h"
#include "FormatHub/Headers/FormatHub.h"
#include "Base/Headers/File.h"
#include "FormatHub/Headers/FactoryOptions.h"
#include "FormatHub/Headers/FactoryModelFilters.h"
#include "FormatHub/Headers/FactoryFeatures.h"
#include "Design/Headers/Model.h"
#include "Design/Headers/Geometry.h"
#include "Design/Headers/Material.h"
#include "Design/Headers/VertexColorIterator.h"
#include "Design/Headers/CoordinateProjectionManager.h"
#include "Design/Headers/CoordinateOptions.h"
#include "Base/Headers/Exception.h"
#include "Base/Headers/FileResource.h"
#include "Base/Headers/RGBColor.h"
#include "Base/Headers/MatrixFunctions.h"
#include "Base/Headers/Translator.h"
#include "Base/Headers/TranslatedString.h"
#include "Base/Headers/UnitDefinitions.h"
namespace KALTO
{
	PointCloudFactory::PointCloudFactory()
		: FormatHub("Point Cloud")
{}
	void PointCloudFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)
	{
		//Adds supported formats to formats.
		/* Example:
		FileFormat format(UUID::CreateUUID("Example Format"));
		format.extension = ".example";
		format.read_supported = true;
		format.write_supported = true;
		format.icon = "icon";
		format.name = _t("Example");
		format.extension = ".example";
		formats.add(format);
		*/
	}
	bool PointCloudFactory::isAutoEnabled() const
	{
		//Returns true if this factory should be enabled.
		//Returning false means this factory will not work unless explicitly called in code.
		return true;
	}
	String PointCloudFactory::getIcon(const File& file)
	{
		//Return an icon for a file. Icon could be a preview. return empty string uses icon from FileFormat.
		//Useful if file has preview icon or embedded bitmap unique to each file.
		return FormatHub::getIcon(file);
	}
	bool PointCloudFactory::readFile(FactoryParameters& params)
	{
		//Returns true if successful. All models read in should be added to params, and lookup.
		return false;
	}
	bool PointCloudFactory::writeFile(FactoryParameters& params)
	{
		//Returns true if successful. All supported models in params should be written to disk.
		return false;
	}
	bool PointCloudFactory::canRead(const File& file)
	{
		//Returns true if file could be read.
		//Default is that it can be read if extension matches one in getSupportedFormats
		return FormatHub::canRead(file);
	}
	bool PointCloudFactory::canWrite(const File& file)
	{
		//Returns true if file could be written.
		//Default is that it can be written if extension matches one in getSupportedFormats
		return FormatHub::canWrite(file);
	}
	FactoryOptions PointCloudFactory::defaultReadOptions(const FactoryParameters& file) const
	{
		//Allows setting default options, such as units, post-processing, etc.
		return FormatHub::defaultReadOptions(file);
	}
	FactoryOptions PointCloudFactory::defaultWriteOptions(const FactoryParameters& file) const
	{
		//Allows setting default options, such as units, post-processing, etc.
		return FormatHub::defaultWriteOptions(file);
	}
	Buffer<UUID> PointCloudFactory::filterModelsToExport(Buffer<UUID> models_to_check, const DesignObjectLookup* lookup, const FileFormat& export_format) const
	{
		//Filters models that this format can support for export. For example if export only supports point clouds, etc
		return FormatHub::filterModelsToExport(models_to_check, lookup, export_format);
	}
	FactoryFeatures PointCloudFactory::factoryFeatures(const FactoryParameters & file, bool is_read) const
	{
		//returns things supported by importer. For example colors, or custom options
		FactoryFeatures features;
		return features;
	}
	bool PointCloudFactory::determineExtension(const File& file, String & extension)
	{
		//Sometimes files can be stripped of their extension. For unknown extensions, you may
		//choose to suport parsing them, if you can determine the extension, set "extension" correctly
		return false;	}
	PointCloudFactory* PointCloudFactory::DefaultFactory()
	{
		//To register do:
		//ModelFactory::DefaultFactory().addFactory(PointCloudFactory::DefaultFactory());
		static PointCloudFactory* s_factory = nullptr;
		if (s_factory == nullptr)
			s_factory = new PointCloudFactory();
		return s_factory;
	}}