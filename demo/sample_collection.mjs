// The sample collection, read once from the files under sample/: libraries, books,
// page texts, the answers that search finds, and the PDF and image files. Every
// lookup below is a lookup in what was read, never a file name built from a request.
import fs from 'node:fs';
import path from 'node:path';

const imageTypes = { '.png': 'image/png', '.svg': 'image/svg+xml', '.jpg': 'image/jpeg' };

function readJson(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// Every file under dir, by its path relative to dir with "/" between the parts.
function filesUnder(dir, prefix = '') {
  const files = new Map();
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const relative = prefix + entry.name;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      for (const [name, file] of filesUnder(full, relative + '/')) files.set(name, file);
    } else {
      files.set(relative, full);
    }
  }
  return files;
}

// A page's text: markdown from PATH.md, or HTML as it is from PATH.html.
function readPage(dir, book, page) {
  const base = path.join(dir, 'pages', book.name, page.path);
  if (fs.existsSync(base + '.md')) return { content: fs.readFileSync(base + '.md', 'utf8') };
  if (fs.existsSync(base + '.html')) return { contentHtml: fs.readFileSync(base + '.html', 'utf8') };
  throw new Error(`no text for page ${page.path} of ${book.name}`);
}

function readBooks(dir, libraries) {
  const books = new Map();
  for (const library of libraries) {
    for (const book of library.books) {
      if (books.has(book.name)) throw new Error(`book ${book.name} listed twice`);
      const pages = book.pages.map((page, pageNumber) => ({ ...page, pageNumber, ...readPage(dir, book, page) }));
      books.set(book.name, { ...book, namespace: library.name, libraryName: library.displayName, pages });
    }
  }
  return books;
}

export function loadCollection(dir) {
  const collection = readJson(path.join(dir, 'collection.json'));
  const books = readBooks(dir, collection.libraries);
  const pdf = fs.readFileSync(path.join(dir, 'files/sample.pdf'));
  const images = new Map();
  for (const [name, file] of filesUnder(path.join(dir, 'img'))) {
    images.set(name, { type: imageTypes[path.extname(name)] || 'application/octet-stream', bytes: fs.readFileSync(file) });
  }

  // One sample file stands for every PDF the collection names.
  const pdfHashes = new Set([collection.converted.hash, ...collection.urlPdfs.map((item) => item.hash)]);
  for (const book of books.values()) {
    for (const version of [book, ...book.pages].flatMap((entry) => entry.pdfVersions ?? [])) pdfHashes.add(version.hash);
  }

  const answers = readJson(path.join(dir, 'answers.json')).map((answer) => {
    const book = books.get(answer.book);
    const page = book?.pages.find((candidate) => candidate.path === answer.page);
    if (!page) throw new Error(`answer "${answer.question}" names no page of the collection`);
    return { ...answer, namespace: book.namespace, title: page.title, pageNumber: page.pageNumber };
  });

  return {
    libraries: collection.libraries,
    books,
    answers,
    urlPdfs: collection.urlPdfs,
    converted: collection.converted,
    transcription: collection.transcription,
    pdf: (hash) => (pdfHashes.has(hash) ? pdf : null),
    image: (name) => images.get(name) ?? null,
  };
}
