import "./style.css";

// Until the screens exist, the page only shows that it is loaded.
const root = document.getElementById("root");
if (root) {
  const title = document.createElement("h1");
  title.textContent = "Tavix";
  const status = document.createElement("p");
  status.className = "muted";
  status.textContent = "Carregando…";
  root.append(title, status);
}

